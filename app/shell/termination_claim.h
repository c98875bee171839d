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

// The reasons claimed for each signal.
inline constexpr char kInterruptReason[] = "interrupted from the terminal (SIGINT)";
inline constexpr char kTerminateReason[] = "stopped by the session or the service manager (SIGTERM)";
inline constexpr char kHangUpReason[] = "the session hung up (SIGHUP)";

// SIGTERM, SIGINT and SIGHUP end `app` through its normal termination, and
// each is a claimed shutdown that ends normally (exit status 0). SIGINT is
// Ctrl-C in a terminal; SIGTERM is how a logout, `systemctl --user stop` and
// the session's own shutdown stop a program; SIGHUP is a session or terminal
// going away. None of them is a failure, so Brevane's systemd user unit
// (Restart=on-failure) does not start it again; a crash still ends it by
// another signal, unclaimed, and is restarted. Main thread; later calls do
// nothing.
void route(QCoreApplication &app);

} // namespace TerminationSignals

} // namespace brevane
