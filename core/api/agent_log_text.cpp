/*
 * Builds agent log lines by joining fixed phrases to the raw values of the source and triage mode
 * and the name of the kind. The functions keep no state and write nothing themselves; the finished
 * line goes back to the caller.
 */
#include "core/api/agent_log_text.h"

#include <QJsonValue>

namespace brevane::AgentLogText {

QString refused(AgentSource source, const QString &reason)
{
    return rawValue(source) + QStringLiteral(" event refused, ") + reason;
}

QString notAnObject(AgentSource source, qsizetype byteCount)
{
    return rawValue(source) + QStringLiteral(" sent ") + QString::number(byteCount)
        + QStringLiteral(" bytes that are not a JSON object");
}

QString ignored(AgentSource source, const QJsonObject &hookEvent)
{
    const QJsonValue name = hookEvent.value(u"hook_event_name");
    // The name comes from the sender's JSON, so a missing or non-string value falls back to fixed
    // words.
    QString line =
        rawValue(source) + u' ' + (name.isString() ? name.toString() : QStringLiteral("no event name"));
    const QJsonValue type = hookEvent.value(u"notification_type");
    if (type.isString())
        line += QStringLiteral(" (") + type.toString() + u')';
    // Presence alone counts: an agent_id of null still adds the words.
    if (hookEvent.contains(u"agent_id"))
        line += QStringLiteral(" from a subagent");
    return line + QStringLiteral(" ignored");
}

QString keptOffScreen(const AgentEvent &event, const QString &host)
{
    return rawValue(event.source) + u' ' + kindName(event.kind) + QStringLiteral(" kept off screen, ") + host
        + QStringLiteral(" is in front");
}

QString shownOrHeld(const AgentEvent &event, TriageMode mode)
{
    return rawValue(event.source) + u' ' + kindName(event.kind) + u' '
        + (AgentEvent::isShown(mode) ? QStringLiteral("shown") : QStringLiteral("held by ") + rawValue(mode));
}

QString kindName(AgentEvent::Kind kind)
{
    // A kind added to the enum would read as needsYou until it gets its own branch.
    return kind == AgentEvent::Kind::finished ? QStringLiteral("finished") : QStringLiteral("needsYou");
}

} // namespace brevane::AgentLogText
