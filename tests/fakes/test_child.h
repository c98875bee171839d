#pragma once

#include <QProcessEnvironment>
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

} // namespace brevane
