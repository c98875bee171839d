/*
 * Turns wall-clock deadlines into delays on a scheduler the test drives. An Entry joins the work,
 * its scheduled delay and a pending flag; the returned Handle owns it, and the scheduler's
 * callback finds it through a weak pointer. A deadline that comes due during sleep is parked in
 * m_missed until wake() runs it.
 */
#pragma once

#include "platform/clock/wall_clock_timer.h"
#include "tests/fakes/manual_scheduler.h"

#include <memory>
#include <vector>

namespace brevane {

// Wall-clock deadlines on a ManualScheduler's clock. While the fake "sleeps",
// deadlines that pass do not run; wake() runs them then, at the moment of the
// wake, as a timerfd does after a resume.
class FakeWallClockTimer final : public WallClockTimer
{
public:
    explicit FakeWallClockTimer(ManualScheduler &scheduler)
        : m_scheduler(scheduler)
    { }

    std::unique_ptr<ScheduledWork> scheduleAt(const QDateTime &deadline, std::function<void()> work) override
    {
        deadlines.push_back(deadline);
        auto entry = std::make_shared<Entry>();
        entry->work = std::move(work);
        // msecsTo() gives milliseconds and the division makes seconds: a deadline 1500 ms ahead
        // becomes 1.5, and one already past becomes negative.
        entry->delay = m_scheduler.schedule(static_cast<double>(m_scheduler.now().msecsTo(deadline)) / 1000.0,
            [this, weak = std::weak_ptr(entry)] {
                const std::shared_ptr<Entry> due = weak.lock();
                if (!due)
                    return;
                if (m_asleep)
                    m_missed.push_back(due);
                else
                    due->run();
            });
        return std::make_unique<Handle>(entry);
    }

    void sleep() { m_asleep = true; }
    void wake()
    {
        m_asleep = false;
        std::vector<std::weak_ptr<Entry>> missed;
        // Weak copies let work that drops another entry's handle free that entry before its turn;
        // m_missed is emptied first, so its strong references do not keep the entry alive.
        for (const std::shared_ptr<Entry> &entry : m_missed)
            missed.push_back(entry);
        m_missed.clear();
        for (const std::weak_ptr<Entry> &weak : missed) {
            if (const std::shared_ptr<Entry> entry = weak.lock())
                entry->run();
        }
    }

    // Every deadline asked for, in order.
    std::vector<QDateTime> deadlines;

private:
    struct Entry
    {
        std::function<void()> work;
        std::unique_ptr<ScheduledWork> delay;
        bool pending = true;

        void run()
        {
            if (!pending)
                return;
            // Cleared before the work runs, so isPending() is already false inside it and a second
            // run does nothing.
            pending = false;
            const std::function<void()> copy = work;
            copy();
        }
    };

    class Handle final : public ScheduledWork
    {
    public:
        explicit Handle(std::shared_ptr<Entry> entry)
            : m_entry(std::move(entry))
        { }
        // Dropping the handle cancels the deadline, so the caller must keep it for as long as the
        // work is wanted.
        ~Handle() override { cancel(); }
        Q_DISABLE_COPY_MOVE(Handle)
        void cancel() override
        {
            m_entry->pending = false;
            if (m_entry->delay)
                m_entry->delay->cancel();
        }
        [[nodiscard]] bool isPending() const override { return m_entry->pending; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    ManualScheduler &m_scheduler;
    bool m_asleep = false;
    std::vector<std::shared_ptr<Entry>> m_missed;
};

} // namespace brevane
