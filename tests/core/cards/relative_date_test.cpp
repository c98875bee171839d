/*
 * Checks the wording of a moment relative to a given now. The text uses the largest unit that fits
 * at least once and rounds down, with special forms such as "yesterday" and "last week" for a
 * single unit.
 */
#include "core/cards/relative_date.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(RelativeDateTest, TheLargestWholeUnitWithTheNamedFormsOfOne)
{
    // A fixed now keeps the results independent of the real clock.
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 30, 0));
    struct Case
    {
        QDateTime date;
        const char *text;
    };
    // Pairs sit on either side of a unit change: 119 s is still 1 minute, 3599 s is 59 minutes,
    // and 20 days hold 2 whole weeks.
    const Case cases[] = {
        {now, "now"},
        {now.addMSecs(-400), "now"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-59), "59 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-119), "1 minute ago"},
        {now.addSecs(-3599), "59 minutes ago"},
        {now.addSecs(-3600), "1 hour ago"},
        {now.addSecs(-23 * 3600), "23 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addDays(-6), "6 days ago"},
        {now.addDays(-7), "last week"},
        {now.addDays(-20), "2 weeks ago"},
        {now.addMonths(-1), "last month"},
        {now.addMonths(-11), "11 months ago"},
        {now.addYears(-1), "last year"},
        {now.addYears(-3), "3 years ago"},
        // A clock set back: the moment reads forward.
        {now.addSecs(90), "in 1 minute"},
        {now.addDays(1), "tomorrow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(RelativeDate::text(c.date, now).toStdString(), c.text);
    }
}

} // namespace
} // namespace brevane
