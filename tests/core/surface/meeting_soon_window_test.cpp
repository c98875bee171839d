/*
 * Checks when a meeting counts as starting soon, which one is picked and how the time left is
 * worded. The window runs from 60 seconds after the start to 600 seconds before it, both ends
 * included. next picks the earliest start inside that window, while countdown does not apply the
 * window and also words far-off starts.
 */
#include "core/surface/meeting_soon_window.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace MeetingSoonWindow;

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

QDateTime ahead(double seconds)
{
    // The result is in whole milliseconds, the step by which the rows go past an end.
    return kNow.addMSecs(qint64(seconds * 1000));
}

TEST(MeetingSoonWindow, ContainsBothEndsAndNothingBeyond)
{
    struct Row
    {
        double seconds;
        bool inside;
    };
    const Row rows[] = {
        {-60.001, false},
        {-60, true},
        {-30, true},
        {0, true},
        {300, true},
        {600, true},
        {600.001, false},
        {-3600, false},
        {86400, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(contains(ahead(row.seconds), kNow), row.inside) << row.seconds;
    EXPECT_FALSE(contains(QDateTime(), kNow));
    EXPECT_FALSE(contains(kNow, QDateTime()));
}

TEST(MeetingSoonWindow, NextIsTheEarliestInsideTheWindow)
{
    EXPECT_EQ(next({}, kNow), std::nullopt);
    EXPECT_EQ(next({ahead(900), ahead(300)}, kNow), ahead(300));
    // A meeting that began 30 seconds ago is still in the window and beats a later one.
    EXPECT_EQ(next({ahead(300), ahead(-30)}, kNow), ahead(-30));
    // Earlier but already over, and soon but invalid, are both skipped.
    EXPECT_EQ(next({ahead(-61), QDateTime(), ahead(120)}, kNow), ahead(120));
    EXPECT_EQ(next({ahead(601), ahead(-3600)}, kNow), std::nullopt);
}

TEST(MeetingSoonWindow, CountdownRoundsMinutesUpAndSaysNowOnceStarted)
{
    struct Row
    {
        double seconds;
        const char *text;
    };
    // Part of a minute counts as a full one: 550 s is 9.17 minutes and reads 10. Zero or less
    // reads now.
    const Row rows[] = {
        {0, "now"},
        {-30, "now"},
        {-3600, "now"},
        {0.001, "1 min"},
        {0.5, "1 min"},
        {30, "1 min"},
        {60, "1 min"},
        {60.001, "2 min"},
        {550, "10 min"},
        {600, "10 min"},
        {601, "11 min"},
        {86400, "1440 min"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(countdown(ahead(row.seconds), kNow), QString::fromUtf8(row.text)) << row.seconds;
    EXPECT_EQ(countdown(QDateTime(), kNow), QString());
}

TEST(MeetingSoonWindow, ComparesInstantsAcrossTimeZones)
{
    // An offset of 5 h 30 min changes the clock reading but not the instant. Comparing clock
    // readings would put this start far outside the window.
    const QDateTime start = ahead(90).toTimeZone(QTimeZone(5 * 3600 + 1800));
    EXPECT_TRUE(contains(start, kNow));
    EXPECT_EQ(countdown(start, kNow), QStringLiteral("2 min"));
}

} // namespace
} // namespace brevane
