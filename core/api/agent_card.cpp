#include "core/api/agent_card.h"

#include "core/api/agent_event.h"
#include "core/base/graphemes.h"
#include "core/cards/automation_card_policy.h"

namespace brevane {

namespace {

// The same limits as a card posted through the local API; a parsed detail is far shorter, but the
// title carries the project name as the agent sent it.
constexpr qsizetype kTitleLimit = 300;
constexpr qsizetype kMessageLimit = 4000;

} // namespace

ActivityItem agentCard(const AgentEvent &event, const QUuid &id)
{
    const bool finished = event.kind == AgentEvent::Kind::finished;
    ActivityItem card;
    card.id = id;
    card.title = Graphemes::prefix(event.title(), kTitleLimit);
    if (event.detail)
        card.message = Graphemes::prefix(*event.detail, kMessageLimit);
    card.symbol = AutomationCardPolicy::sanitizedSymbol(event.symbol());
    card.duration = event.duration();
    card.persistent = false;
    card.holdPolicy = HoldPolicy::urgentAutomation;
    card.emphasized = false;
    card.origin = CardOrigin::automation;
    card.flashStyle = std::nullopt;
    card.emphasisTint = CardFlash::red;
    card.sound = finished ? CardSound::agentDone : CardSound::agentNeedsYou;
    return card;
}

} // namespace brevane
