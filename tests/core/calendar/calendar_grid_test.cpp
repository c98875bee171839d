/*
 * Checks the day lists CalendarGrid builds for a week, a month and an event, and its month
 * arithmetic, mostly in Berlin and once in São Paulo, where clock changes give days of 23 hours.
 * gridIn fixes a zone and a first weekday, and gridLocal makes moments in that same zone, so a
 * test has to pass one calendar to both. The grid answers with moments, not dates; datesOf turns
 * them back into dates and checks on the way that each is the start of its day. The tests can then
 * compare plain dates.
 */
#include "core/calendar/calendar_grid.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

GridCalendar gridIn(const char *zone, Qt::DayOfWeek first = Qt::Monday)
{
    return GridCalendar {QTimeZone(QByteArray(zone)), first};
}

QDateTime gridLocal(const GridCalendar &calendar, int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), calendar.zone);
}

// The check inside the loop does not abort, so a wrong moment is reported and the full list still
// comes back for the caller's own comparisons.
QList<QDate> datesOf(const QList<QDateTime> &days, const GridCalendar &calendar)
{
    QList<QDate> dates;
    for (const QDateTime &day : days) {
        // Compared with startOfDay and not with 00:00, because a zone can skip midnight and the
        // day then begins later.
        EXPECT_EQ(day, day.toTimeZone(calendar.zone).date().startOfDay(calendar.zone)) << "not a day start";
        dates.append(day.toTimeZone(calendar.zone).date());
    }
    return dates;
}

TEST(CalendarGridTest, WeekBeginsOnTheFirstWeekday)
{
    const GridCalendar monday = gridIn("Europe/Berlin", Qt::Monday);
    const GridCalendar sunday = gridIn("Europe/Berlin", Qt::Sunday);
    // Sunday 12 January 2025.
    const QList<QDate> fromMonday =
        datesOf(CalendarGrid::week(gridLocal(monday, 2025, 1, 12), monday), monday);
    // Stops the test here on a wrong size, since first() and last() may not be called on an empty
    // list.
    ASSERT_EQ(fromMonday.size(), 7);
    EXPECT_EQ(fromMonday.first(), QDate(2025, 1, 6));
    EXPECT_EQ(fromMonday.last(), QDate(2025, 1, 12));
    // The same Sunday closes the week that starts on Monday the 6th but opens the one that starts
    // on Sunday.
    EXPECT_EQ(datesOf(CalendarGrid::week(gridLocal(sunday, 2025, 1, 12), sunday), sunday).first(),
        QDate(2025, 1, 12));
}

TEST(CalendarGridTest, MonthCoversWholeWeeks)
{
    struct Row
    {
        const char *name;
        QDate inMonth;
        Qt::DayOfWeek first;
        qsizetype count;
        QDate firstDay;
    };
    // The count is the days before the 1st plus the month, rounded up to whole weeks. For March
    // 2026 from Monday, six days from 23 February plus 31 make 37, so 42; from Sunday none come
    // before, and 31 becomes 35.
    const Row rows[] = {
        // February 2027 starts on a Monday and has 28 days.
        {"28 days from the first weekday", QDate(2027, 2, 14), Qt::Monday, 28, QDate(2027, 2, 1)},
        // March 2026 starts on a Sunday: the last day of a Monday week.
        {"31 days from the last weekday", QDate(2026, 3, 20), Qt::Monday, 42, QDate(2026, 2, 23)},
        {"same month from Sunday", QDate(2026, 3, 20), Qt::Sunday, 35, QDate(2026, 3, 1)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const GridCalendar calendar = gridIn("Europe/Berlin", row.first);
        // An hour past the day's start, so the month is found from a moment within a day and not
        // just from a day boundary.
        const QList<QDate> dates = datesOf(
            CalendarGrid::month(row.inMonth.startOfDay(calendar.zone).addSecs(3600), calendar), calendar);
        ASSERT_EQ(dates.size(), row.count);
        EXPECT_EQ(dates.first(), row.firstDay);
        EXPECT_EQ(dates.first().dayOfWeek(), int(row.first));
        for (qsizetype i = 1; i < dates.size(); ++i)
            EXPECT_EQ(dates.at(i - 1).addDays(1), dates.at(i));
    }
}

TEST(CalendarGridTest, DaysAcrossClockChangesStartAtTheirFirstMoment)
{
    // São Paulo skipped midnight on 4 November 2018: that day began at 01:00.
    const GridCalendar saoPaulo = gridIn("America/Sao_Paulo", Qt::Sunday);
    const QList<QDateTime> week = CalendarGrid::week(gridLocal(saoPaulo, 2018, 11, 6), saoPaulo);
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.at(0).toTimeZone(saoPaulo.zone).time(), QTime(1, 0));
    EXPECT_EQ(week.at(1).toTimeZone(saoPaulo.zone).time(), QTime(0, 0));
    // The Sunday lost its first hour, so Monday's start is 23 hours later. Adding 24 hours per day
    // would put Monday at 01:00.
    EXPECT_EQ(week.at(1).toSecsSinceEpoch() - week.at(0).toSecsSinceEpoch(), 23 * 3600);
    // Berlin's spring change: a 23-hour day is still one day of the grid.
    const GridCalendar berlin = gridIn("Europe/Berlin");
    const QList<QDate> march = datesOf(CalendarGrid::month(gridLocal(berlin, 2025, 3, 30), berlin), berlin);
    // Stepping by fixed 24-hour amounts could repeat or miss a date here; the count must be
    // exactly one.
    EXPECT_EQ(march.count(QDate(2025, 3, 30)), 1);
    EXPECT_EQ(march.last(), QDate(2025, 4, 6));
}

TEST(CalendarGridTest, ShiftMonthLandsOnTheFirst)
{
    const GridCalendar berlin = gridIn("Europe/Berlin");
    // The 31st at 18:00 is chosen because February has no 31st: the shift has to go by the month
    // alone and drop both day and time.
    const QDateTime jan31 = gridLocal(berlin, 2025, 1, 31, 18);
    EXPECT_EQ(CalendarGrid::shiftMonth(jan31, 1, berlin), QDate(2025, 2, 1).startOfDay(berlin.zone));
    // A shift of zero still moves to the first of the month.
    EXPECT_EQ(CalendarGrid::shiftMonth(jan31, 0, berlin), QDate(2025, 1, 1).startOfDay(berlin.zone));
    EXPECT_EQ(CalendarGrid::shiftMonth(jan31, -12, berlin), QDate(2024, 1, 1).startOfDay(berlin.zone));
    EXPECT_TRUE(CalendarGrid::sameMonth(jan31, gridLocal(berlin, 2025, 1, 1, 0), berlin));
    EXPECT_FALSE(CalendarGrid::sameMonth(jan31, gridLocal(berlin, 2025, 2, 1, 0), berlin));
}

TEST(CalendarGridTest, DaysAnEventTouches)
{
    const GridCalendar berlin = gridIn("Europe/Berlin");
    struct Row
    {
        const char *name;
        QDateTime start, end;
        QList<QDate> days;
    };
    const QDate d(2025, 3, 29);
    // The end is exclusive: an event that ends at midnight does not touch the day that begins
    // then. With no duration, or with an end before the start, the start's day remains, so the
    // list is not empty in either case.
    const Row rows[] = {
        {"one hour", gridLocal(berlin, 2025, 3, 29, 10), gridLocal(berlin, 2025, 3, 29, 11), {d}},
        {"over midnight", gridLocal(berlin, 2025, 3, 29, 23), gridLocal(berlin, 2025, 3, 30, 1),
            {d, d.addDays(1)}},
        {"ends at midnight", gridLocal(berlin, 2025, 3, 29, 10), d.addDays(1).startOfDay(berlin.zone), {d}},
        {"all-day one day", d.startOfDay(berlin.zone), d.addDays(1).startOfDay(berlin.zone), {d}},
        // Across the spring change: three calendar days, one of 23 hours.
        {"all-day three days", d.startOfDay(berlin.zone), d.addDays(3).startOfDay(berlin.zone),
            {d, d.addDays(1), d.addDays(2)}},
        {"no duration", gridLocal(berlin, 2025, 3, 29, 10), gridLocal(berlin, 2025, 3, 29, 10), {d}},
        {"end before start", gridLocal(berlin, 2025, 3, 29, 10), gridLocal(berlin, 2025, 3, 27, 10), {d}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(datesOf(CalendarGrid::days(row.start, row.end, berlin), berlin), row.days);
    }
}

} // namespace
} // namespace brevane
