/*
 * Words the distance between two moments by trying units in turn. Spans under a day are divided by
 * fixed lengths in seconds; longer ones are first tested for whole calendar months, and only when
 * there are none fall back to weeks or days.
 */
#include "core/cards/relative_date.h"

namespace brevane::RelativeDate {

using namespace Qt::StringLiterals;

namespace {

struct Unit
{
    const char *singular;
    const char *plural;
    // The named forms of one unit back and forward; null where the unit has none.
    const char *last;
    const char *next;
};

constexpr Unit kYear {"year", "years", "last year", "next year"};
constexpr Unit kMonth {"month", "months", "last month", "next month"};
constexpr Unit kWeek {"week", "weeks", "last week", "next week"};
constexpr Unit kDay {"day", "days", "yesterday", "tomorrow"};
constexpr Unit kHour {"hour", "hours", nullptr, nullptr};
constexpr Unit kMinute {"minute", "minutes", nullptr, nullptr};
constexpr Unit kSecond {"second", "seconds", nullptr, nullptr};

// Expects a count of at least 1. A count of 1 takes the named form if the unit has one
// ("yesterday"); hours, minutes and seconds have none and read "1 hour ago" or "in 1 hour".
QString phrase(const Unit &unit, qint64 count, bool past)
{
    if (count == 1 && (past ? unit.last : unit.next))
        return QString::fromLatin1(past ? unit.last : unit.next);
    const QString amount =
        QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? unit.singular : unit.plural);
    return past ? amount + u" ago"_s : u"in "_s + amount;
}

// Whole months from `from` to `to` (from <= to), counted on the calendar.
qint64 wholeMonths(const QDateTime &from, const QDateTime &to)
{
    // The difference in month numbers can be one too high when the last month is incomplete. From
    // 20 January to 10 March it is 2, but 20 March is past the end, so the loop lowers it to 1.
    qint64 months = (to.date().year() - from.date().year()) * 12LL + to.date().month() - from.date().month();
    while (months > 0 && from.addMonths(int(months)) > to)
        --months;
    return months;
}

} // namespace

QString text(const QDateTime &date, const QDateTime &now)
{
    const bool past = date <= now;
    // Ordered so that `from` is never after `to`, as wholeMonths() requires, and in local time so
    // that months follow the local calendar.
    const QDateTime from = past ? date.toLocalTime() : now.toLocalTime();
    const QDateTime to = past ? now.toLocalTime() : date.toLocalTime();
    const qint64 seconds = from.secsTo(to);
    if (seconds < 1)
        return u"now"_s;
    if (seconds < 60)
        return phrase(kSecond, seconds, past);
    if (seconds < 3600)
        return phrase(kMinute, seconds / 60, past);
    if (seconds < 86400)
        return phrase(kHour, seconds / 3600, past);
    const qint64 months = wholeMonths(from, to);
    if (months >= 12)
        return phrase(kYear, months / 12, past);
    if (months >= 1)
        return phrase(kMonth, months, past);
    // Reached only with no whole month between the moments: 1 to 31 March is 30 days and reads "4
    // weeks ago".
    const qint64 days = seconds / 86400;
    if (days >= 7)
        return phrase(kWeek, days / 7, past);
    return phrase(kDay, days, past);
}

} // namespace brevane::RelativeDate
