#pragma once

#include <QString>

class QCoreApplication;

namespace brevane {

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

namespace TerminationSignals {

// The reason claimed for SIGINT.
inline constexpr char kInterruptReason[] = "interrupted from the terminal (SIGINT)";

// SIGTERM, SIGINT and SIGHUP end `app` through its normal termination, as a
// terminate request would. SIGINT is what Ctrl-C in a terminal sends: the
// person running it stopping it on purpose, so that shutdown is claimed and
// ends normally. SIGTERM and SIGHUP come from other programs (a logout, a
// closed terminal, a kill) and stay unclaimed, so the restart agent brings
// Brevane back. Main thread; later calls do nothing.
void route(QCoreApplication &app);

} // namespace TerminationSignals

} // namespace brevane
