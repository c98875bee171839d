#pragma once

#include <QString>

namespace brevane {

class UserDefaults;

// Why this process is ending, when the application itself chose to end it.
// One record for the whole process; nothing ever clears a claim. Main thread.
namespace TerminationClaim {

inline constexpr char kUnclaimedReason[] = "not deliberate (nothing claimed this shutdown)";

[[nodiscard]] bool isClaimed();
[[nodiscard]] QString reason();
// A later claim replaces the reason of an earlier one.
void claim(const QString &reason);

void resetForTesting();

} // namespace TerminationClaim

namespace LaunchAgent {

// Stores under "lastTerminationIntent" why this process ends, for diagnosis.
void noteTerminationIntent(UserDefaults &defaults);

} // namespace LaunchAgent

} // namespace brevane
