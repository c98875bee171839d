#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace brevane {

// The calendar the day arithmetic works in: its time zone and the weekday its
// weeks begin on. The application passes the user's (system zone, locale's
// first day of the week).
struct GridCalendar
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstWeekday = Qt::Monday;
};

// Day arithmetic of the calendar tile. A day is its first moment in the
// calendar's zone, which is local midnight except on a day whose midnight a
// clock change skips. Days move by calendar days, never by 24-hour steps.
namespace CalendarGrid {

[[nodiscard]] QDateTime startOfDay(const QDateTime &point, const GridCalendar &calendar);
// The week that contains `point`, from the calendar's first weekday on.
[[nodiscard]] QList<QDateTime> week(const QDateTime &point, const GridCalendar &calendar);
// Every day of the whole weeks that cover the month containing `point`.
[[nodiscard]] QList<QDateTime> month(const QDateTime &point, const GridCalendar &calendar);
// The first moment of the month `months` away from the month of `point`.
[[nodiscard]] QDateTime shiftMonth(const QDateTime &point, int months, const GridCalendar &calendar);
// Every day an event touches; an event ending at midnight does not touch the
// day that midnight begins, and one without duration touches its start day.
[[nodiscard]] QList<QDateTime> days(
    const QDateTime &start, const QDateTime &end, const GridCalendar &calendar);
// Whether two points lie in the same month of the calendar.
[[nodiscard]] bool sameMonth(const QDateTime &a, const QDateTime &b, const GridCalendar &calendar);

} // namespace CalendarGrid

} // namespace brevane
