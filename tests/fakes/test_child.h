#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace brevane {

// Runs the current test again, alone, in a child process of this test executable with
// `environment` (plus a mark that isTestChild() reads), and fails the current test unless the
// child ran to its end within `waitMs` and its test passed, with the child's output. For what
// must start from a fresh process: what a process has loaded, a display of its own. With a `wrapper`
// (a program and its arguments), the child runs under it: `unshare -n --` for a network of its own.
void runCurrentTestInAChild(QProcessEnvironment environment, int waitMs, const QStringList &wrapper = {});

// Ends a process the test started: asked first, killed when it does not end within three seconds.
void stopProcess(QProcess &process);

// True in the child that runCurrentTestInAChild() started.
[[nodiscard]] bool isTestChild();

// For a test that meets the real program at its fixed local address, which another test's program
// running at the same moment would hold: runs the current test again in a child with a network, a
// session bus and a keyring of its own. False in the parent, which has then run it (the test
// returns); true where the test goes on: in that child, its loopback up, or here when this machine
// gives no network namespace (it needs root).
[[nodiscard]] bool goOnInANetworkOfItsOwn(int waitMs);

// Brings the loopback device of the current network namespace up. Empty, or why not.
[[nodiscard]] QString bringLoopbackUp();

} // namespace brevane
