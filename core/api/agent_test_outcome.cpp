/*
 * Makes the possible results of a hook test and words them for the log; heldBy is filled only by
 * held, and description reads it only for that kind.
 */
#include "core/api/agent_test_outcome.h"

namespace brevane {

AgentTestOutcome AgentTestOutcome::shown()
{
    return {Kind::shown, {}};
}

AgentTestOutcome AgentTestOutcome::held(TriageMode mode)
{
    return {Kind::held, u'\u201C' + whatGetsThrough(mode) + u'\u201D'};
}

AgentTestOutcome AgentTestOutcome::didNotArrive()
{
    return {Kind::didNotArrive, {}};
}

QString AgentTestOutcome::description() const
{
    switch (kind) {
    case Kind::shown:
        return QStringLiteral("shown");
    case Kind::held:
        return QStringLiteral("held by ") + heldBy;
    case Kind::didNotArrive:
        // Leaves the switch for the closing return.
        break;
    }
    return QStringLiteral("did not arrive");
}

} // namespace brevane
