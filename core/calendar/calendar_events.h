#pragma once

#include "core/calendar/cal_event.h"
#include "core/calendar/calendar_grid.h"
#include "core/calendar/store_event.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>

namespace brevane::CalendarEvents {

// Whether the first attendee that is the user (one of `ownAddresses`,
// compared without case) has not answered or declined.
[[nodiscard]] bool userDeclinedOrPending(
    const QList<StoreAttendee> &attendees, const QStringList &ownAddresses);

// The event as the application shows it: "(No title)" for an empty title, and
// a join link unless the user's own answer is pending or declined.
[[nodiscard]] CalEvent convert(const StoreEvent &event, const QStringList &ownAddresses);

// Sorted by start (equal starts keep the store's order), converted, and the
// same event from several calendars shown once, preferring a copy with a link.
[[nodiscard]] QList<CalEvent> convertAndDedup(QList<StoreEvent> events, const QStringList &ownAddresses);

// Today's list and the meeting candidates, from converted events that
// overlap the rest of today.
struct Today
{
    // Timed events, then all-day events; at most three.
    QList<CalEvent> list;
    // Every timed event with a join link.
    QList<CalEvent> candidates;

    bool operator==(const Today &) const = default;
};
[[nodiscard]] Today today(const QList<CalEvent> &events, const QDateTime &now);

// Where today's fetch ends: 23:59:59 of today, or the next existing moment
// when a clock change skips it.
[[nodiscard]] QDateTime endOfToday(const QDateTime &now, const GridCalendar &calendar);

// Each event filed under every day of [rangeStart, rangeEnd) that it touches;
// each day's timed events come before its all-day events.
[[nodiscard]] QMap<QDateTime, QList<CalEvent>> byDay(const QList<CalEvent> &events,
    const QDateTime &rangeStart, const QDateTime &rangeEnd, const GridCalendar &calendar);

} // namespace brevane::CalendarEvents
