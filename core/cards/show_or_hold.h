#pragma once

#include "core/cards/activity_item.h"
#include "core/cards/triage_mode.h"

namespace brevane::ShowOrHold {

// Whether a card with `policy` interrupts under `mode`; a card that does not
// is held and counted instead of shown.
[[nodiscard]] bool interrupts(HoldPolicy policy, TriageMode mode);

} // namespace brevane::ShowOrHold
