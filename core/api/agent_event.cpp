/*
 * Derives a card's wording, symbol and time on screen from the event's own fields, while whether
 * it interrupts depends on the triage mode alone.
 */
#include "core/api/agent_event.h"

namespace brevane {

QString AgentEvent::title() const
{
    QString text = displayName(source);
    text += kind == Kind::finished ? QStringLiteral(" finished") : QStringLiteral(" needs you");
    if (project)
        text += QStringLiteral(" in ") + *project;
    return text;
}

QString AgentEvent::symbol() const
{
    // Whatever is not finished counts as needing the user, as in title().
    return kind == Kind::finished ? QStringLiteral("checkmark.circle.fill")
                                  : QStringLiteral("hand.raised.fill");
}

double AgentEvent::duration() const
{
    return kind == Kind::finished ? 8.0 : 15.0;
}

bool AgentEvent::isShown(TriageMode mode)
{
    return allowsUrgentAutomation(mode);
}

} // namespace brevane
