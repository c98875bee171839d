/*
 * Turns the store's events into those the application shows, then arranges them for today's list
 * and for a grid of days. The functions for today and for days take events already converted and
 * never sort them by time, so the start order set by convertAndDedup carries through. All results
 * come from the arguments alone; no state is kept between calls.
 */
#include "core/calendar/calendar_events.h"

#include "core/calendar/calendar_dedup.h"
#include "core/calendar/meeting_link.h"

#include <algorithm>

namespace brevane::CalendarEvents {

namespace {

QList<CalEvent> timedThenAllDay(const QList<CalEvent> &events)
{
    // Two passes instead of a sort: each group keeps the order its events came in.
    QList<CalEvent> ordered;
    ordered.reserve(events.size());
    for (const CalEvent &event : events) {
        if (!event.isAllDay)
            ordered.append(event);
    }
    for (const CalEvent &event : events) {
        if (event.isAllDay)
            ordered.append(event);
    }
    return ordered;
}

} // namespace

bool userDeclinedOrPending(const QList<StoreAttendee> &attendees, const QStringList &ownAddresses)
{
    for (const StoreAttendee &attendee : attendees) {
        if (!ownAddresses.contains(attendee.address, Qt::CaseInsensitive))
            continue;
        // The first match decides, whatever a second entry for the user says. With no match the
        // answer is false, so an event without attendees keeps its link.
        return attendee.status == Participation::pending || attendee.status == Participation::declined;
    }
    return false;
}

CalEvent convert(const StoreEvent &event, const QStringList &ownAddresses)
{
    CalEvent converted {
        .id = event.id,
        .title = event.title.isEmpty() ? QStringLiteral("(No title)") : event.title,
        .start = event.start,
        .end = event.end,
        .isAllDay = event.isAllDay,
        .color = event.color,
    };
    // Without a link the event is no candidate in today, and in deduplication it gives way to a
    // copy that has one.
    if (!userDeclinedOrPending(event.attendees, ownAddresses))
        converted.joinURL = MeetingLink::detect(event.url, event.location, event.notes);
    return converted;
}

QList<CalEvent> convertAndDedup(QList<StoreEvent> events, const QStringList &ownAddresses)
{
    // Has to come before deduplication, which returns keys by first appearance. Being stable, it
    // also lets the store's order decide which of several equal copies is met first.
    std::stable_sort(events.begin(), events.end(),
        [](const StoreEvent &a, const StoreEvent &b) { return a.start < b.start; });
    QList<CalEvent> converted;
    QList<CalendarDedup::Item> items;
    converted.reserve(events.size());
    items.reserve(events.size());
    for (const StoreEvent &event : std::as_const(events)) {
        CalEvent one = convert(event, ownAddresses);
        // Both lists grow in step, so an index from keep also fits converted. The item is built
        // before the event is moved away, as it reads the event's fields.
        items.append(CalendarDedup::Item {
            CalendarDedup::key(one.title, one.start, one.end, one.isAllDay), one.joinURL.has_value()});
        converted.append(std::move(one));
    }
    QList<CalEvent> kept;
    const QList<qint64> indices = CalendarDedup::keep(items);
    kept.reserve(indices.size());
    for (const qint64 index : indices)
        kept.append(converted.at(index));
    return kept;
}

Today today(const QList<CalEvent> &events, const QDateTime &now)
{
    QList<CalEvent> running;
    for (const CalEvent &event : events) {
        // An event that ends exactly now is already over.
        if (event.end > now)
            running.append(event);
    }
    Today result;
    const QList<CalEvent> ordered = timedThenAllDay(running);
    result.list = ordered.mid(0, 3);
    // Goes through the whole ordered list, not the three shown, so a fourth meeting can still be a
    // candidate.
    for (const CalEvent &event : ordered) {
        if (!event.isAllDay && event.joinURL)
            result.candidates.append(event);
    }
    return result;
}

QDateTime endOfToday(const QDateTime &now, const GridCalendar &calendar)
{
    // The day is read in the calendar's zone: 23:30 UTC is already tomorrow in a zone two hours
    // ahead.
    const QDate day = now.toTimeZone(calendar.zone).date();
    const QDateTime end(day, QTime(23, 59, 59), calendar.zone);
    // A clock change that skips 23:59:59 moves it forward; past the next
    // midnight means the calendar could not place it.
    if (!end.isValid() || end < now)
        return now.addSecs(86'400);
    return end;
}

QMap<QDateTime, QList<CalEvent>> byDay(const QList<CalEvent> &events, const QDateTime &rangeStart,
    const QDateTime &rangeEnd, const GridCalendar &calendar)
{
    QMap<QDateTime, QList<CalEvent>> map;
    for (const CalEvent &event : events) {
        for (const QDateTime &day : CalendarGrid::days(event.start, event.end, calendar)) {
            // An event may reach beyond the range, so its days are checked one by one. A day
            // without events gets no entry in the map.
            if (day >= rangeStart && day < rangeEnd)
                map[day].append(event);
        }
    }
    // Regrouped once each day is complete, since events were appended in input order.
    for (auto it = map.begin(); it != map.end(); ++it)
        *it = timedThenAllDay(*it);
    return map;
}

} // namespace brevane::CalendarEvents
