#include "platform/dispatch/main_queue.h"

#include "platform/logging/logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <utility>

namespace brevane::MainQueue {
namespace {

std::atomic<int> g_pending {0};

// Counts one queued block from the moment it is queued until it has run or
// Qt has thrown it away (the application went away with it still queued).
class PendingMark
{
public:
    PendingMark() { g_pending.fetch_add(1, std::memory_order_relaxed); }
    PendingMark(PendingMark &&other) noexcept
        : m_counted(std::exchange(other.m_counted, false))
    { }
    PendingMark(const PendingMark &) = delete;
    PendingMark &operator=(const PendingMark &) = delete;
    PendingMark &operator=(PendingMark &&) = delete;
    ~PendingMark() { release(); }

    void release()
    {
        if (std::exchange(m_counted, false))
            g_pending.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    bool m_counted = true;
};

} // namespace

void async(std::function<void()> block)
{
    if (!block)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform, "Brevane: no application to run main-queue work on; dropped");
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [block = std::move(block), mark = PendingMark()]() mutable {
            mark.release(); // a block that pumps the loop itself must not wait for itself
            block();
        },
        Qt::QueuedConnection);
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int pendingCountForTesting()
{
    return g_pending.load(std::memory_order_acquire);
}

} // namespace brevane::MainQueue
