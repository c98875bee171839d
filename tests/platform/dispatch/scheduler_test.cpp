#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The real scheduler: real time, with generous bounds.

TEST(SystemScheduler, RunsOnceOnTheMainThreadNotBeforeItsTime)
{
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    qint64 ranAfterMs = -1;
    bool onMain = false;
    auto handle = systemScheduler().schedule(0.05, [&] {
        ++runs;
        ranAfterMs = clock.elapsed();
        onMain = MainQueue::isMainThread();
    });
    EXPECT_TRUE(handle->isPending());
    EXPECT_EQ(runs, 0);
    drainMainQueue(); // nothing due yet: pumping now must not run it
    EXPECT_TRUE(waitUntil([&] { return runs > 0; }));
    EXPECT_GE(ranAfterMs, 50);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(handle->isPending());
    EXPECT_FALSE(waitUntil([&] { return runs > 1; }, 100));
}

TEST(SystemScheduler, CancellingOrDroppingTheHandleCancels)
{
    QStringList ran;
    auto cancelled = systemScheduler().schedule(0.01, [&] { ran << "cancelled"; });
    auto dropped = systemScheduler().schedule(0.01, [&] { ran << "dropped"; });
    auto zero = systemScheduler().schedule(0, [&] { ran << "zero"; });
    auto kept = systemScheduler().schedule(0.05, [&] { ran << "kept"; });
    cancelled->cancel();
    cancelled->cancel(); // twice is harmless
    EXPECT_FALSE(cancelled->isPending());
    dropped.reset();
    EXPECT_TRUE(ran.isEmpty()); // a zero delay still waits for its turn
    EXPECT_TRUE(waitUntil([&] { return ran.contains("kept"); }));
    EXPECT_EQ(ran, QStringList({"zero", "kept"}));
}

TEST(SystemScheduler, WorkMayDestroyItsOwnHandle)
{
    // The model's pattern: the dismissal cancels and clears its own handle.
    std::unique_ptr<ScheduledWork> handle;
    int runs = 0;
    handle = systemScheduler().schedule(0.001, [&] {
        ++runs;
        handle->cancel();
        handle.reset();
        handle = systemScheduler().schedule(0.001, [&] { ++runs; });
    });
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
    EXPECT_FALSE(handle->isPending());
}

TEST(SystemScheduler, ScheduledFromAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> ranElsewhere = false;
    std::unique_ptr<ScheduledWork> handle, cancelled;
    std::thread worker([&] {
        handle = systemScheduler().schedule(
            0.01, [&] { (MainQueue::isMainThread() ? ranOnMain : ranElsewhere) = true; });
        cancelled = systemScheduler().schedule(0.01, [&] { ranElsewhere = true; });
        cancelled.reset(); // destroyed off the main thread, before its timer exists
    });
    worker.join();
    EXPECT_TRUE(waitUntil([&] { return ranOnMain.load(); }));
    EXPECT_FALSE(waitUntil([&] { return ranElsewhere.load(); }, 50));
}

// Two coarse checks falling due in the same second run in one wake-up: whatever the first one queues
// for the main thread runs after the second, not between the two as with precise timers 0.3 s apart.
TEST(SystemScheduler, CoarseWorkDueInTheSameSecondRunsInOneWakeUp)
{
    QStringList ran;
    auto first = systemScheduler().scheduleCoarse(1.0, [&] {
        ran << "first";
        MainQueue::async([&] { ran << "queued by the first"; });
    });
    auto second = systemScheduler().scheduleCoarse(1.3, [&] { ran << "second"; });
    EXPECT_TRUE(waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, QStringList({"first", "second", "queued by the first"}));
}

TEST(SystemScheduler, NowIsTheUtcWallClock)
{
    const QDateTime now = systemScheduler().now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(now.msecsTo(QDateTime::currentDateTimeUtc())), 1000);
}

// The manual scheduler that model tests drive.

TEST(ManualScheduler, RunsDueWorkInDueOrderWithTiesInSchedulingOrder)
{
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    QStringList ran;
    auto at = [&](const QString &name) {
        return [&, name] { ran << QStringLiteral("%1@%2").arg(name).arg(start.msecsTo(scheduler.now())); };
    };
    auto c = scheduler.schedule(3, at("c"));
    auto a1 = scheduler.schedule(1, at("a1"));
    auto b = scheduler.schedule(2, at("b"));
    auto a2 = scheduler.schedule(1, at("a2"));
    auto late = scheduler.schedule(10, at("late"));
    EXPECT_EQ(scheduler.pendingCount(), 5);

    scheduler.advance(0.5);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(start.msecsTo(scheduler.now()), 500);

    scheduler.advance(2.5); // up to 3 s: c is due exactly at the end of the window
    EXPECT_EQ(ran, QStringList({"a1@1000", "a2@1000", "b@2000", "c@3000"}));
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_FALSE(c->isPending());
    EXPECT_TRUE(late->isPending());
}

TEST(ManualScheduler, WorkScheduledDuringAdvanceRunsWhenInsideTheWindow)
{
    ManualScheduler scheduler;
    QStringList ran;
    std::unique_ptr<ScheduledWork> inside, outside, immediate;
    auto first = scheduler.schedule(1, [&] {
        ran << "first";
        inside = scheduler.schedule(2, [&] { ran << "inside"; }); // due at 3 s
        outside = scheduler.schedule(5, [&] { ran << "outside"; }); // due at 6 s
        immediate = scheduler.schedule(0, [&] { ran << "immediate"; }); // due at 1 s, after first
    });
    scheduler.advance(4);
    EXPECT_EQ(ran, QStringList({"first", "immediate", "inside"}));
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(2);
    EXPECT_EQ(ran.last(), "outside");
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, CancelledOrDroppedWorkNeverRuns)
{
    ManualScheduler scheduler;
    QStringList ran;
    auto cancelled = scheduler.schedule(1, [&] { ran << "cancelled"; });
    auto dropped = scheduler.schedule(1, [&] { ran << "dropped"; });
    std::unique_ptr<ScheduledWork> victim = scheduler.schedule(2, [&] { ran << "victim"; });
    auto killer = scheduler.schedule(1.5, [&] { victim.reset(); });
    auto zero = scheduler.schedule(-3, [&] { ran << "zero"; });
    cancelled->cancel();
    dropped.reset();
    EXPECT_EQ(scheduler.pendingCount(), 3);
    scheduler.advance(0);
    EXPECT_EQ(ran, QStringList({"zero"}));
    scheduler.advance(5);
    EXPECT_EQ(ran, QStringList({"zero"}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, ReplacedDismissalCountsFromItsOwnStart)
{
    // A passing card of 10 s replaced after 3 s by another of 10 s goes 10 s
    // after the second was shown, not 7 s.
    ManualScheduler scheduler;
    int dismissed = 0;
    std::unique_ptr<ScheduledWork> dismissWork = scheduler.schedule(10, [&] { ++dismissed; });
    scheduler.advance(3);
    dismissWork = scheduler.schedule(10, [&] { ++dismissed; });
    scheduler.advance(7);
    EXPECT_EQ(dismissed, 0);
    scheduler.advance(3);
    EXPECT_EQ(dismissed, 1);
}

TEST(ManualScheduler, HandleOutlivingTheSchedulerIsHarmless)
{
    std::unique_ptr<ScheduledWork> handle;
    {
        ManualScheduler scheduler;
        handle = scheduler.schedule(1, [] {});
    }
    EXPECT_TRUE(handle->isPending());
    handle->cancel();
    EXPECT_FALSE(handle->isPending());
}

} // namespace
} // namespace brevane
