#include "core/mail/new_mail_tracker.h"

#include <algorithm>

namespace brevane {

namespace {

// Everything that exists at seeding time, read or unread, counts as accounted for.
qint64 seedingValue(const IMAPParse::MailboxStatus &status, const QList<qint64> &unseen)
{
    const qint64 largestUnseen = unseen.isEmpty() ? 0 : *std::max_element(unseen.begin(), unseen.end());
    const qint64 beforeNext = status.uidNext ? *status.uidNext - 1 : 0;
    return std::max(largestUnseen, beforeNext);
}

} // namespace

NewMailTracker::UnseenSearch NewMailTracker::unseenSearch(const IMAPParse::MailboxStatus &status) const
{
    using Kind = UnseenSearch::Kind;
    if (!highWater)
        return {Kind::all, 0};
    if (status.uidValidity && uidValidity && *uidValidity != *status.uidValidity)
        return {Kind::all, 0};
    // UIDs are 32-bit, and every message has one below UIDNEXT (a server may not say otherwise
    // while UIDVALIDITY stays: RFC 3501, 2.3.1.1).
    constexpr qint64 kLargestUID = 4294967295;
    if (*highWater >= kLargestUID || (status.uidNext && *status.uidNext - 1 <= *highWater))
        return {Kind::none, 0};
    return {Kind::above, *highWater + 1};
}

NewMailTracker::Outcome NewMailTracker::observe(
    const IMAPParse::MailboxStatus &status, const QList<qint64> &unseen)
{
    if (!highWater) {
        uidValidity = status.uidValidity;
        highWater = seedingValue(status, unseen);
        return Outcome::seeded(unseen.size());
    }
    if (status.uidValidity) {
        if (uidValidity && *uidValidity != *status.uidValidity) {
            uidValidity = status.uidValidity;
            highWater = seedingValue(status, unseen);
            return Outcome::reseeded(unseen.size());
        }
        uidValidity = status.uidValidity;
    }
    QList<qint64> fresh;
    for (const qint64 uid : unseen) {
        if (uid > *highWater)
            fresh.append(uid);
    }
    std::sort(fresh.begin(), fresh.end());
    // A repeated UID is still one message.
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    if (!fresh.isEmpty())
        highWater = fresh.last();
    return Outcome::fresh(fresh);
}

} // namespace brevane
