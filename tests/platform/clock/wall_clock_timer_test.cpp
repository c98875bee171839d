#include "platform/clock/wall_clock_timer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Runs the event loop until `done` or `msecs` have passed.
void spinUntil(const std::function<bool()> &done, int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

TEST(WallClockTimerTest, FiresAtTheWallClockDeadline)
{
    const std::unique_ptr<WallClockTimer> timer = makeTimerfdWallClockTimer();
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(400);
    QDateTime firedAt;
    int runs = 0;
    const std::unique_ptr<ScheduledWork> work = timer->scheduleAt(deadline, [&] {
        firedAt = QDateTime::currentDateTimeUtc();
        ++runs;
    });
    EXPECT_TRUE(work->isPending());
    spinUntil([&] { return runs > 0; }, 60000);
    ASSERT_EQ(runs, 1);
    EXPECT_FALSE(work->isPending());
    // Never early; how late is the event loop's on a busy machine.
    EXPECT_GE(firedAt, deadline);
    // One shot only.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 1);
}

TEST(WallClockTimerTest, APassedDeadlineRunsSoonButNotInsideTheCall)
{
    const std::unique_ptr<WallClockTimer> timer = makeTimerfdWallClockTimer();
    int runs = 0;
    const std::unique_ptr<ScheduledWork> work =
        timer->scheduleAt(QDateTime::currentDateTimeUtc().addSecs(-3600), [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    // How soon is the event loop's to say on a busy machine; that it runs is this test's.
    spinUntil([&] { return runs > 0; }, 60000);
    EXPECT_EQ(runs, 1);
}

TEST(WallClockTimerTest, CancelledOrDroppedWorkNeverRuns)
{
    const std::unique_ptr<WallClockTimer> timer = makeTimerfdWallClockTimer();
    int runs = 0;
    const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(50);
    const std::unique_ptr<ScheduledWork> cancelled = timer->scheduleAt(soon, [&] { ++runs; });
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isPending());
    std::unique_ptr<ScheduledWork> dropped = timer->scheduleAt(soon, [&] { ++runs; });
    dropped.reset();
    // Work that replaces itself from inside its own run, as a phase end does.
    std::unique_ptr<ScheduledWork> replaced;
    replaced = timer->scheduleAt(soon, [&] {
        ++runs;
        replaced.reset();
    });
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(replaced, nullptr);
}

} // namespace
} // namespace brevane
