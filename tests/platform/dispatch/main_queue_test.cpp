/*
 * Checks that work given to MainQueue waits its turn and runs on the main thread in the order it
 * was queued, and that waitUntil() gives up after its limit. The test's own thread is the main
 * one, so queued work runs only while the test pumps it with drainMainQueue() or waitUntil().
 */
#include "platform/dispatch/main_queue.h"
#include "tests/fakes/main_queue_pump.h"

#include <QStringList>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(MainQueue, AsyncAlwaysQueuesEvenOnTheMainThread)
{
    ASSERT_TRUE(MainQueue::isMainThread());
    QStringList trace;
    MainQueue::async([&] {
        trace << "first";
        MainQueue::async([&] { trace << "queued by first"; });
    });
    MainQueue::async([&] { trace << "second"; });
    trace << "caller";
    // Two and not three: the inner call is queued only when "first" runs. It then lands behind
    // "second", and the same drain still runs it.
    EXPECT_EQ(MainQueue::pendingCountForTesting(), 2);
    drainMainQueue();
    EXPECT_EQ(trace, QStringList({"caller", "first", "second", "queued by first"}));
    EXPECT_EQ(MainQueue::pendingCountForTesting(), 0);
}

TEST(MainQueue, WorkFromAnotherThreadRunsOnTheMainThreadInOrder)
{
    std::atomic<bool> workerSawMain = true;
    QList<int> order;
    bool allOnMain = true;
    std::thread worker([&] {
        workerSawMain = MainQueue::isMainThread();
        for (int i = 0; i < 100; ++i) {
            MainQueue::async([&, i] {
                allOnMain = allOnMain && MainQueue::isMainThread();
                order << i;
            });
        }
    });
    // Joined before pumping, so all 100 items are queued by then. The list and the flag need no
    // lock, since only the main thread touches them.
    worker.join();
    EXPECT_FALSE(workerSawMain);
    EXPECT_TRUE(waitUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
}

TEST(MainQueuePump, WaitUntilGivesUpAfterTheTimeout)
{
    EXPECT_FALSE(waitUntil([] { return false; }, 20));
    std::atomic<bool> flag = false;
    std::thread setter([&] { flag = true; }); // set directly, no event: the pump still notices
    EXPECT_TRUE(waitUntil([&] { return flag.load(); }, 5000));
    setter.join();
}

} // namespace
} // namespace brevane
