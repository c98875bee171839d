/*
 * Remembers when each sender and subject pair last fired, and refuses a repeat until the window
 * has passed.
 */
#include "core/mail/mail_report_dedupe.h"

namespace brevane {

bool MailReportDedupe::shouldFire(const QString &sender, const QString &subject, const QDateTime &now)
{
    const QString key = sender.toLower() + u'|' + subject;
    const auto found = recentlyFired.constFind(key);
    // An age of exactly 600 seconds fires again.
    if (found != recentlyFired.cend() && found.value().secsTo(now) < kWindowSeconds)
        return false;
    recentlyFired.insert(key, now);
    // The key just inserted has age zero, so pruning keeps it.
    if (recentlyFired.size() > kPruneAbove)
        recentlyFired.removeIf(
            [&](const auto &entry) { return entry.value().secsTo(now) >= kWindowSeconds; });
    return true;
}

} // namespace brevane
