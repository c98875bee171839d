#include "tests/fakes/main_queue_pump.h"

#include "platform/dispatch/main_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace brevane {
namespace {

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void drainMainQueue()
{
    const QDeadlineTimer deadline(5000);
    while (MainQueue::pendingCountForTesting() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    flushDeferredDeletes();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, so the condition is checked again even when
    // no event arrives (it may be set by another thread directly).
    QTimer tick;
    tick.start(2);
    bool holds = condition();
    while (!holds && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        holds = condition();
    }
    flushDeferredDeletes();
    return holds;
}

} // namespace brevane
