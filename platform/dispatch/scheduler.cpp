#include "platform/dispatch/scheduler.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace brevane {

namespace {

// What a handle and its timer share. The work and the pending flag may be
// touched from any thread (under the mutex); the timer only on the main thread.
struct TimerState
{
    QMutex mutex;
    std::function<void()> work;
    bool pending = true;

    QPointer<QTimer> timer;
    bool firing = false;

    // Takes the work out if it is still pending; the caller runs or drops it
    // outside the lock.
    std::function<void()> take()
    {
        QMutexLocker lock(&mutex);
        pending = false;
        return std::exchange(work, {});
    }
};

void fire(const std::shared_ptr<TimerState> &state)
{
    std::function<void()> work = state->take();
    state->firing = true;
    if (work)
        work(); // may cancel or destroy its own handle: it runs from a local copy
    state->firing = false;
}

// Main thread: starts the QTimer of `state`, due at `deadline`.
void arm(const std::shared_ptr<TimerState> &state, const QDeadlineTimer &deadline, Qt::TimerType type)
{
    {
        QMutexLocker lock(&state->mutex);
        if (!state->pending)
            return;
    }
    // Owned by the application until it fires: a timer whose work was cancelled from another thread
    // is left to run out, and one still waiting at exit goes with the application.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(type);
    QObject::connect(timer, &QTimer::timeout, timer, [weak = std::weak_ptr<TimerState>(state), timer] {
        if (const std::shared_ptr<TimerState> state = weak.lock())
            fire(state);
        timer->deleteLater(); // still inside its own signal: not deleted here
    });
    state->timer = timer;
    timer->start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
}

class TimerWork final : public ScheduledWork
{
public:
    explicit TimerWork(std::shared_ptr<TimerState> state)
        : m_state(std::move(state))
    { }
    ~TimerWork() override { cancel(); }

    void cancel() override
    {
        std::function<void()> dropped = m_state->take();
        dropped = nullptr; // release what the work captured, outside the lock
        // On another thread the timer is left alone: it fires, finds nothing
        // to do and deletes itself.
        if (MainQueue::isMainThread() && m_state->timer && !m_state->firing)
            delete m_state->timer.data();
    }

    bool isPending() const override
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->pending;
    }

private:
    std::shared_ptr<TimerState> m_state;
};

class SystemScheduler final : public Scheduler
{
public:
    std::unique_ptr<ScheduledWork> schedule(double seconds, std::function<void()> work) override
    {
        return make(seconds, std::move(work), Qt::PreciseTimer);
    }

    std::unique_ptr<ScheduledWork> scheduleCoarse(double seconds, std::function<void()> work) override
    {
        // Qt runs these on whole seconds of its clock.
        return make(seconds, std::move(work), Qt::VeryCoarseTimer);
    }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    static std::unique_ptr<ScheduledWork> make(double seconds, std::function<void()> work, Qt::TimerType type)
    {
        auto state = std::make_shared<TimerState>();
        state->work = std::move(work);
        if (!QCoreApplication::instance()) {
            qCWarning(lcPlatform, "Brevane: no application to run scheduled work on; dropped");
            state->take();
            return std::make_unique<TimerWork>(state);
        }
        const double delay = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, double(INT_MAX) / 1000.0);
        // Rounded up so that precise work never runs before its time.
        const QDeadlineTimer deadline(static_cast<qint64>(std::ceil(delay * 1000.0)), Qt::PreciseTimer);
        if (MainQueue::isMainThread())
            arm(state, deadline, type);
        else
            MainQueue::async([state, deadline, type] { arm(state, deadline, type); });
        return std::make_unique<TimerWork>(state);
    }
};

} // namespace

Scheduler &systemScheduler()
{
    static SystemScheduler scheduler;
    return scheduler;
}

} // namespace brevane
