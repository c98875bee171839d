/*
 * Tests meeting starts against a window around the present and words the time left. contains() and
 * countdown() both work from the milliseconds between now and the start, positive before it and
 * negative after.
 */
#include "core/surface/meeting_soon_window.h"

namespace brevane::MeetingSoonWindow {

namespace {

constexpr qint64 kLeadMs = static_cast<qint64>(lead * 1000);
constexpr qint64 kTailMs = static_cast<qint64>(tail * 1000);
constexpr qint64 kMinuteMs = 60 * 1000;

} // namespace

bool contains(const QDateTime &start, const QDateTime &now)
{
    if (!start.isValid() || !now.isValid())
        return false;
    const qint64 ahead = now.msecsTo(start);
    return ahead >= -kTailMs && ahead <= kLeadMs;
}

std::optional<QDateTime> next(const QList<QDateTime> &starts, const QDateTime &now)
{
    std::optional<QDateTime> earliest;
    for (const QDateTime &start : starts) {
        // contains() also keeps invalid dates out of the comparison; of equal starts the first one
        // stays.
        if (contains(start, now) && (!earliest || start < *earliest))
            earliest = start;
    }
    return earliest;
}

QString countdown(const QDateTime &start, const QDateTime &now)
{
    if (!start.isValid() || !now.isValid())
        return QString();
    const qint64 ahead = now.msecsTo(start);
    if (ahead <= 0)
        return QStringLiteral("now");
    // Division drops the remainder, so a begun minute adds one: 60000 ms gives 1, 60001 ms gives
    // 2.
    const qint64 minutes = ahead / kMinuteMs + (ahead % kMinuteMs != 0 ? 1 : 0);
    return QString::number(minutes) + QStringLiteral(" min");
}

} // namespace brevane::MeetingSoonWindow
