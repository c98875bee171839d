/*
 * Decides which meetings to announce, which one to show as coming up, and when to look again.
 * Nothing is remembered here: starting() receives the keys already signalled and returns the
 * updated set, which has to be passed to the next call or the same meetings become due again.
 */
#include "core/calendar/meeting_signals.h"

namespace brevane::MeetingSignals {

namespace {

// Seconds until the start, with the millisecond precision the clocks have.
double secondsUntil(const CalEvent &event, const QDateTime &now)
{
    return double(now.msecsTo(event.start)) / 1000.0;
}

} // namespace

QString key(const CalEvent &event)
{
    // Whole seconds, truncated toward zero like the integer part of a time interval.
    const qint64 seconds = event.start.toMSecsSinceEpoch() / 1000;
    return event.id + QLatin1Char('|') + QString::number(seconds);
}

Starting starting(const QList<CalEvent> &candidates, const QSet<QString> &fired, const QDateTime &now)
{
    Starting result;
    QSet<QString> current;
    for (const CalEvent &candidate : candidates)
        current.insert(key(candidate));
    // Keys without a current candidate are dropped so the set cannot grow without end. A meeting
    // that disappears and later returns can therefore be signalled again.
    for (const QString &k : fired) {
        if (current.contains(k))
            result.fired.insert(k);
    }
    for (const CalEvent &candidate : candidates) {
        if (!candidate.joinURL || candidate.isAllDay)
            continue;
        const double until = secondsUntil(candidate, now);
        const QString k = key(candidate);
        // Both limits are inclusive. The key is recorded at once, so a candidate listed twice with
        // the same id and start is due only once.
        if (until >= -60.0 && until <= 120.0 && !result.fired.contains(k)) {
            result.fired.insert(k);
            result.due.append(candidate);
        }
    }
    return result;
}

// Unlike starting(), this does not skip candidates that last all day or have no join link.
std::optional<CalEvent> soon(const QList<CalEvent> &candidates, const QDateTime &now)
{
    std::optional<CalEvent> choice;
    for (const CalEvent &candidate : candidates) {
        const double until = secondsUntil(candidate, now);
        if (until < -60.0 || until > 600.0)
            continue;
        // The strict comparison keeps the first in the list when starts are equal.
        if (!choice || candidate.start < choice->start)
            choice = candidate;
    }
    return choice;
}

std::optional<QDateTime> nextSoonEdge(const QList<CalEvent> &candidates, const QDateTime &now)
{
    std::optional<QDateTime> earliest;
    for (const CalEvent &candidate : candidates) {
        // The window of soon() runs from 600 s before the start to 60 s after it, both inclusive,
        // so at exactly 60 s the meeting still counts. For a start at 10:00:00 the edges are
        // 09:50:00.5 and 10:01:00.5, where the change has surely happened.
        for (const qint64 offset : {-599'500LL, 60'500LL}) {
            const QDateTime edge = candidate.start.addMSecs(offset);
            if (edge > now && (!earliest || edge < *earliest))
                earliest = edge;
        }
    }
    return earliest;
}

} // namespace brevane::MeetingSignals
