/*
 * Picks the triage mode question that fits a card's hold policy; `never` skips the mode, so such a
 * card interrupts even under `silent`.
 */
#include "core/cards/show_or_hold.h"

namespace brevane::ShowOrHold {

bool interrupts(HoldPolicy policy, TriageMode mode)
{
    switch (policy) {
    case HoldPolicy::never:
        return true;
    case HoldPolicy::lowPriority:
        return !holdsLowPriority(mode);
    case HoldPolicy::vip:
        return allowsVIP(mode);
    case HoldPolicy::urgentAutomation:
        return allowsUrgentAutomation(mode);
    }
    return true;
}

} // namespace brevane::ShowOrHold
