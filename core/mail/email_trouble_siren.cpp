#include "core/mail/email_trouble_siren.h"

namespace brevane {

EmailTroubleSiren::Failure EmailTroubleSiren::noteFailure(bool authRejected, const QDateTime &now)
{
    ++consecutiveFailures;
    if (reported)
        return Failure::quiet;
    if (authRejected) {
        // Refused credentials never flap: they stay refused until the user acts.
        if (consecutiveFailures < authThreshold)
            return Failure::quiet;
    } else {
        if (consecutiveFailures < networkThreshold)
            return Failure::quiet;
        if (lastRecovery && lastRecovery->msecsTo(now) < flapCoolOffSeconds * 1000
            && consecutiveFailures < hardSurfaceThreshold) {
            held = true;
            return Failure::heldAsFlap;
        }
    }
    reported = true;
    held = false;
    return Failure::surface;
}

EmailTroubleSiren::Success EmailTroubleSiren::noteSuccess(const QDateTime &now)
{
    const bool wasReported = reported;
    if (reported || held)
        lastRecovery = now;
    consecutiveFailures = 0;
    held = false;
    reported = false;
    // A held streak that clears is never announced, but it restarts the flap window.
    return wasReported ? Success::recovered : Success::quiet;
}

void EmailTroubleSiren::reset()
{
    consecutiveFailures = 0;
    held = false;
    lastRecovery.reset();
}

} // namespace brevane
