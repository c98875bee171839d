/*
 * Turns moments into days of the calendar's zone and lists them for a week, a month grid or an
 * event. Moments are reduced to a plain QDate through dateOf(), the stepping is done on dates, and
 * startOfDay() in the zone converts back only at the end, so a day of 23 or 25 hours still counts
 * as one step.
 */
#include "core/calendar/calendar_grid.h"

namespace brevane::CalendarGrid {

namespace {

QDate dateOf(const QDateTime &point, const GridCalendar &calendar)
{
    return point.toTimeZone(calendar.zone).date();
}

QList<QDateTime> daysFromTo(QDate first, QDate last, const GridCalendar &calendar)
{
    QList<QDateTime> days;
    // Both ends are included. An invalid first or last date ends the loop at once and gives an
    // empty list.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1))
        days.append(day.startOfDay(calendar.zone));
    return days;
}

QDate firstOfWeek(QDate day, const GridCalendar &calendar)
{
    // Adding 7 keeps the remainder from going negative: Wednesday (3) in a week starting on Sunday
    // (7) gives (3 - 7 + 7) % 7 = 3 days back.
    const int offset = (day.dayOfWeek() - int(calendar.firstWeekday) + 7) % 7;
    return day.addDays(-offset);
}

} // namespace

QDateTime startOfDay(const QDateTime &point, const GridCalendar &calendar)
{
    return dateOf(point, calendar).startOfDay(calendar.zone);
}

QList<QDateTime> week(const QDateTime &point, const GridCalendar &calendar)
{
    const QDate first = firstOfWeek(dateOf(point, calendar), calendar);
    return daysFromTo(first, first.addDays(6), calendar);
}

QList<QDateTime> month(const QDateTime &point, const GridCalendar &calendar)
{
    const QDate day = dateOf(point, calendar);
    if (!day.isValid())
        return {};
    const QDate firstOfMonth(day.year(), day.month(), 1);
    const QDate lastOfMonth = firstOfMonth.addMonths(1).addDays(-1);
    return daysFromTo(
        firstOfWeek(firstOfMonth, calendar), firstOfWeek(lastOfMonth, calendar).addDays(6), calendar);
}

QDateTime shiftMonth(const QDateTime &point, int months, const GridCalendar &calendar)
{
    const QDate day = dateOf(point, calendar);
    // From the first of the month, so the 31st never skips a short month.
    return QDate(day.year(), day.month(), 1).addMonths(months).startOfDay(calendar.zone);
}

QList<QDateTime> days(const QDateTime &start, const QDateTime &end, const GridCalendar &calendar)
{
    // The end is exclusive, so one second is taken off: an event ending Tuesday 00:00 has its last
    // moment on Monday at 23:59:59. An end at or before the start leaves just the start day.
    const QDateTime lastMoment = end > start ? end.addSecs(-1) : start;
    return daysFromTo(dateOf(start, calendar), dateOf(lastMoment, calendar), calendar);
}

bool sameMonth(const QDateTime &a, const QDateTime &b, const GridCalendar &calendar)
{
    const QDate da = dateOf(a, calendar);
    const QDate db = dateOf(b, calendar);
    return da.year() == db.year() && da.month() == db.month();
}

} // namespace brevane::CalendarGrid
