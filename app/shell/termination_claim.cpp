#include "app/shell/termination_claim.h"

#include "platform/defaults/user_defaults.h"

namespace brevane {

namespace {

struct Claim
{
    bool claimed = false;
    QString reason = QString::fromLatin1(TerminationClaim::kUnclaimedReason);
};

Claim &record()
{
    static Claim claim;
    return claim;
}

} // namespace

bool TerminationClaim::isClaimed()
{
    return record().claimed;
}

QString TerminationClaim::reason()
{
    return record().reason;
}

void TerminationClaim::claim(const QString &reason)
{
    record().claimed = true;
    record().reason = reason;
}

void TerminationClaim::resetForTesting()
{
    record() = Claim {};
}

void LaunchAgent::noteTerminationIntent(UserDefaults &defaults)
{
    const QString reason = TerminationClaim::reason();
    defaults.setValue(QStringLiteral("lastTerminationIntent"),
        TerminationClaim::isClaimed() ? QStringLiteral("deliberate: ") + reason : reason);
}

} // namespace brevane
