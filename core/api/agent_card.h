#pragma once

#include "core/cards/activity_item.h"

#include <QUuid>

namespace brevane {

struct AgentEvent;

// The card that tells the user an agent finished or needs them. It interrupts in "everything" and
// "triage" only (`urgentAutomation`), never stays for good, opens nothing and plays the agent's own
// sound; as a card from outside the application it is an automation card. The shell builds it on
// the main thread for each event the local API hands over, with a new random `id`.
[[nodiscard]] ActivityItem agentCard(const AgentEvent &event, const QUuid &id);

} // namespace brevane
