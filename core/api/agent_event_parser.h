#pragma once

#include "core/api/agent_event.h"
#include "core/api/agent_source.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace brevane::AgentEventParser {

// Turns the hook event a coding agent posts (a JSON object) into an `AgentEvent`, or ignores it. The
// body comes from any local process that knows the token, so every key is optional and a value of an
// unexpected JSON type counts as absent. Stateless; callable from any thread.

// The notification types that mean the agent waits for the user.
[[nodiscard]] QSet<QString> needsYouNotificationTypes();

// The event for the hook body of `source`, or none when the body is to be ignored (not a JSON object,
// no known event name, a subagent's stop, a notification that does not need the user). `home` is the
// user's home folder: a session started there names no project.
[[nodiscard]] std::optional<AgentEvent> parse(
    AgentSource source, const QByteArray &body, const QString &home);

// The first meaningful line of an agent's reply, cleaned of Markdown marks (fenced code, headings,
// quotes, bullets, bold marks, backticks, runs of blanks) and cut at a word boundary to `limit`
// characters plus an ellipsis. None when no line has text.
[[nodiscard]] std::optional<QString> summary(const std::optional<QString> &text, qsizetype limit);

// The event reported for a body too large to read: a finished run without project, detail or session.
[[nodiscard]] AgentEvent oversize(AgentSource source);

} // namespace brevane::AgentEventParser
