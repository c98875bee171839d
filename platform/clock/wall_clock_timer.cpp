/*
 * Runs work once when the real-time clock reaches a given moment, through a kernel timer
 * descriptor watched by the Qt event loop. The constructor arms the timer and connects a notifier;
 * expiry leads to fire(), unless cancel() or destruction comes first. A pending flag decides
 * whether the work still runs, while a firing flag and a shared liveness flag let the work destroy
 * its own handle. The next-day helper uses such a timer or a scheduler delay.
 */
#include "platform/clock/wall_clock_timer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace brevane {

namespace {

class TimerfdWork final : public ScheduledWork
{
public:
    TimerfdWork(const QDateTime &deadline, std::function<void()> work)
        : m_work(std::move(work))
    {
        m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            qWarning("wall clock timer: timerfd_create failed (errno %d)", errno);
            return;
        }
        // An all-zero value would disarm the timer: a deadline at or before
        // the epoch is taken as one nanosecond after it, long passed either way.
        const qint64 msecs = std::max<qint64>(0, deadline.toMSecsSinceEpoch());
        itimerspec spec {};
        // 1,500 ms becomes 1 s and 500,000,000 ns; the remainder keeps the nanoseconds below one
        // second, as the call requires.
        spec.it_value.tv_sec = static_cast<time_t>(msecs / 1000);
        spec.it_value.tv_nsec = static_cast<long>(msecs % 1000) * 1000000L;
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1;
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
            qWarning("wall clock timer: timerfd_settime failed (errno %d)", errno);
            close();
            return;
        }
        // A timerfd stays readable from expiry until it is read, so a deadline that passes before
        // the notifier exists is still delivered, later, by the event loop.
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { fire(); });
    }

    ~TimerfdWork() override { close(); }
    Q_DISABLE_COPY_MOVE(TimerfdWork)

    void cancel() override
    {
        m_pending = false;
        if (m_notifier)
            m_notifier->setEnabled(false);
    }

    [[nodiscard]] bool isPending() const override { return m_pending; }

private:
    void fire()
    {
        quint64 expirations = 0;
        if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
            return; // spurious wake-up: the timer has not expired yet
        if (!m_pending)
            return;
        m_pending = false;
        m_notifier->setEnabled(false);
        // The work may destroy this handle (a phase end replaces its own
        // timer): nothing of it is touched afterwards.
        m_firing = true;
        // Local copies, because destroying the handle inside the work also destroys m_work and
        // m_alive while both are still needed here.
        const std::function<void()> work = m_work;
        const std::shared_ptr<bool> alive = m_alive;
        work();
        if (*alive)
            m_firing = false;
    }

    void close()
    {
        *m_alive = false;
        if (m_notifier) {
            // Disabled before the descriptor is closed below: a notifier deleted later outlives
            // it, and the number may be reused.
            m_notifier->setEnabled(false);
            QObject::disconnect(m_notifier.get(), nullptr, nullptr, nullptr);
            // Inside its own signal the notifier may only go later.
            if (m_firing)
                m_notifier.release()->deleteLater();
            else
                m_notifier.reset();
        }
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::function<void()> m_work;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_pending = true;
    bool m_firing = false;
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class TimerfdWallClockTimer final : public WallClockTimer
{
public:
    std::unique_ptr<ScheduledWork> scheduleAt(const QDateTime &deadline, std::function<void()> work) override
    {
        return std::make_unique<TimerfdWork>(deadline, std::move(work));
    }
};

} // namespace

WallClockTimer::~WallClockTimer() = default;

std::unique_ptr<WallClockTimer> makeTimerfdWallClockTimer()
{
    return std::make_unique<TimerfdWallClockTimer>();
}

std::unique_ptr<ScheduledWork> scheduleAtNextDay(const QDateTime &now, const QTimeZone &zone,
    WallClockTimer *wallClock, Scheduler &scheduler, std::function<void()> work)
{
    // Adds a calendar day, not 24 hours, so a clock change overnight is allowed for. At 23:30 on
    // an ordinary night the delay below is 1,800 s.
    const QDateTime tomorrow = now.toTimeZone(zone).date().addDays(1).startOfDay(zone);
    if (wallClock)
        return wallClock->scheduleAt(tomorrow, std::move(work));
    return scheduler.schedule(double(now.msecsTo(tomorrow)) / 1000.0, std::move(work));
}

} // namespace brevane
