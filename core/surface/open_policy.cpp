/*
 * Answers whether a closed panel opens, peeks or rests, from values the caller has measured; it
 * keeps no state between calls.
 */
#include "core/surface/open_policy.h"

#include <algorithm>
#include <cmath>

namespace brevane::OpenPolicy {

double clampedDelay(double delay)
{
    // std::clamp would let NaN through and turn an infinite delay into one of the limits.
    if (!std::isfinite(delay))
        return defaultDelay;
    return std::clamp(delay, minDelay, maxDelay);
}

bool peeksWhileWaiting(double delay)
{
    return clampedDelay(delay) >= peekMinDelay - 0.001;
}

Output closed(OpenMode mode, bool inside, bool heldShut, bool fileDrag, std::optional<double> dwell,
    double delay, bool clicked)
{
    if (!inside || heldShut || fileDrag)
        return {inside && !heldShut, false};
    switch (mode) {
    case OpenMode::hover:
        return {true, false};
    case OpenMode::delay:
        // Without a dwell time the panel stays closed. A delay of 0.05 is held at 0.1 here, so a
        // dwell of 0.07 does not open yet.
        if (dwell && *dwell >= clampedDelay(delay))
            return {true, false};
        return {false, peeksWhileWaiting(delay)};
    case OpenMode::click:
        if (clicked)
            return {true, false};
        return {false, true};
    }
    return Output::rest;
}

} // namespace brevane::OpenPolicy
