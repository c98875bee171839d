#pragma once

#include <QString>

namespace brevane {

// One line of the agent log (category "com.brevane.app.agent"): what became of each coding-agent hook
// event, for a person setting up the hooks. Written by the local HTTP server and the shell's agent
// handling. Control characters in the text are written as escapes (LogEscape), so a field of an
// event cannot start a line of its own. Callable from any thread.
void agentLog(const QString &text);

} // namespace brevane
