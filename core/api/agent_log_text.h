#pragma once

#include "core/api/agent_event.h"
#include "core/api/agent_source.h"
#include "core/cards/triage_mode.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace brevane::AgentLogText {

// The lines of the agent log, which tell a person setting up a hook what became of each event: the
// server's refusals and ignored events, and the shell's decision about the card. Each begins with the
// agent's raw value ("claude-code", "codex").

// "<agent> event refused, <reason>".
[[nodiscard]] QString refused(AgentSource source, const QString &reason);

// "<agent> sent <n> bytes that are not a JSON object".
[[nodiscard]] QString notAnObject(AgentSource source, qsizetype byteCount);

// "<agent> <event name or "no event name">[ (<notification type>)][ from a subagent] ignored", from
// the hook event the parser found nothing in.
[[nodiscard]] QString ignored(AgentSource source, const QJsonObject &hookEvent);

// "<agent> <kind> kept off screen, <host> is in front": the agent's own application is in front.
[[nodiscard]] QString keptOffScreen(const AgentEvent &event, const QString &host);

// "<agent> <kind> shown", or "... held by <mode>" when the triage mode holds agent cards.
[[nodiscard]] QString shownOrHeld(const AgentEvent &event, TriageMode mode);

// The kind's case name: "finished", "needsYou".
[[nodiscard]] QString kindName(AgentEvent::Kind kind);

} // namespace brevane::AgentLogText
