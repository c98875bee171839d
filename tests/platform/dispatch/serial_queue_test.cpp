#include "platform/dispatch/serial_queue.h"
#include "tests/fakes/thread_names.h"

#include <QStringList>

#include <atomic>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

QString currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}

TEST(SerialQueue, RunsTasksInOrderOnOneNamedWorker)
{
    struct Case
    {
        QString label, threadName;
    };
    const Case cases[] = {
        {"com.brevane.watcher", "com.brevane.wat"},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        // 2-byte characters: the 15-byte cut would split the eighth one.
        {QString(9, QChar(0x00E9)), QString(7, QChar(0x00E9))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        QString seenName;
        {
            SerialQueue queue(c.label);
            EXPECT_EQ(queue.label(), c.label);
            for (int i = 0; i < 50; ++i) {
                queue.async([&, i] {
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                });
            }
            queue.sync([&] { seenName = currentThreadName(); });
        }
        ASSERT_EQ(order.size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(order[i], i);
        EXPECT_NE(threads.front(), std::this_thread::get_id());
        EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 50);
        EXPECT_EQ(seenName, c.threadName);
    }
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndItsOwn)
{
    SerialQueue queue("com.brevane.test");
    std::latch release(1);
    std::atomic<int> steps = 0;
    queue.async([&] {
        release.wait();
        ++steps;
    });
    std::thread opener([&] { release.count_down(); });
    queue.sync([&] { steps = steps * 10 + 1; });
    EXPECT_EQ(steps, 11); // the first task ran before, and the synced one has finished
    opener.join();
}

TEST(SerialQueue, SyncFromItsOwnTaskRunsInline)
{
    SerialQueue queue("com.brevane.test");
    QStringList trace;
    queue.sync([&] {
        trace << "outer";
        queue.sync([&] { trace << "inner"; });
        trace << "after";
    });
    EXPECT_EQ(trace, QStringList({"outer", "inner", "after"}));
}

TEST(SerialQueue, DestructionDrainsWhatWasQueuedAndDropsLaterTasks)
{
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> ran = 0;
    std::atomic<bool> followUpRan = false;
    std::thread opener;
    {
        SerialQueue queue("com.brevane.test");
        queue.async([&] {
            started.count_down();
            release.wait();
            ++ran;
        });
        for (int i = 0; i < 20; ++i)
            queue.async([&] { ++ran; });
        queue.async([&] {
            // Queued while the destructor drains: dropped, never run.
            queue.async([&] { followUpRan = true; });
        });
        started.wait();
        // The destructor starts while the first task still runs; let it go a
        // little later from another thread.
        opener = std::thread([&] { release.count_down(); });
    }
    EXPECT_EQ(ran, 21);
    EXPECT_FALSE(followUpRan);
    opener.join();
}

TEST(SerialQueue, MayBeDestroyedByItsOwnTask)
{
    auto *queue = new SerialQueue("com.brevane.test");
    std::latch release(1);
    std::latch done(1);
    std::atomic<int> ran = 0;
    queue->async([&] { release.wait(); }); // holds the worker until everything is queued
    queue->async([queue] { delete queue; });
    queue->async([&] { ++ran; }); // queued before the destruction began: still runs
    queue->async([&] {
        ++ran;
        done.count_down();
    });
    release.count_down();
    done.wait();
    EXPECT_EQ(ran, 2);
}

// The threads of this process named `name`, from what the kernel lists.
// A queue at rest holds no thread: none before its first task, none once it has been idle a while,
// and a task after that runs on a new worker, in order, as before.
TEST(SerialQueue, AQueueAtRestHoldsNoThread)
{
    const QString name = QStringLiteral("com.brevane.idl");
    SerialQueue queue(QStringLiteral("com.brevane.idle"), std::chrono::milliseconds(50));
    EXPECT_EQ(threadsNamed(name), 0);

    std::vector<int> order;
    queue.async([&] { order.push_back(1); });
    int seen = 0;
    queue.sync([&] { seen = threadsNamed(name); });
    EXPECT_EQ(seen, 1);

    for (int i = 0; i < 200 && threadsNamed(name) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threadsNamed(name), 0);

    queue.async([&] { order.push_back(2); });
    queue.sync([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
}

TEST(SerialQueue, ManyThreadsQueueWithoutLosingTasks)
{
    std::atomic<int> ran = 0;
    int unguarded = 0; // touched only on the queue: a serial queue needs no lock
    {
        SerialQueue queue("com.brevane.test");
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t) {
            producers.emplace_back([&] {
                for (int i = 0; i < 250; ++i) {
                    if (i % 50 == 0)
                        queue.sync([&] { ++unguarded, ++ran; });
                    else
                        queue.async([&] { ++unguarded, ++ran; });
                }
            });
        }
        for (std::thread &producer : producers)
            producer.join();
    }
    EXPECT_EQ(ran, 1000);
    EXPECT_EQ(unguarded, 1000);
}

} // namespace
} // namespace brevane
