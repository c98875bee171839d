#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace brevane {

// A pending piece of delayed work. Destroying the handle cancels the work, so
// a model keeps its pending dismissal (or save, or phase end) in a
// std::unique_ptr member and replaces it to reschedule.
class ScheduledWork
{
public:
    // Inline, as is Scheduler's: the service client module uses both without linking this layer.
    virtual ~ScheduledWork() = default;

    // The work will not run (if it is running right now, it finishes). Safe to
    // call more than once and from inside the work itself.
    virtual void cancel() = 0;

    // True until the work starts running or is cancelled.
    [[nodiscard]] virtual bool isPending() const = 0;
};

// Delayed one-shot work on the main thread, with the clock it measures by.
// Models take a Scheduler & so that tests drive time with a ManualScheduler
// (tests/fakes/manual_scheduler.h) instead of sleeping.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Runs `work` once on the main thread after `seconds` (a negative or
    // not-a-number delay counts as 0: the work still waits for its turn and
    // never runs inside this call). Destroying or cancelling the handle
    // cancels it.
    [[nodiscard]] virtual std::unique_ptr<ScheduledWork> schedule(
        double seconds, std::function<void()> work) = 0;

    // As schedule(), for a check that repeats every so many seconds and may run up to a second from
    // its time: the system scheduler rounds its wake-up to a whole second, so that the checks falling
    // due in the same second wake a resting process once instead of once each.
    [[nodiscard]] virtual std::unique_ptr<ScheduledWork> scheduleCoarse(
        double seconds, std::function<void()> work)
    {
        return schedule(seconds, std::move(work));
    }

    // The scheduler's current time, in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
};

// The process-wide real scheduler: a precise single-shot QTimer on the main
// thread, and the system clock (QDateTime::currentDateTimeUtc()) for now().
// schedule(), cancel() and the handle's destruction may be called from any
// thread; cancelling from another thread while the work is already running on
// the main thread does not wait for it. Requires a QCoreApplication.
[[nodiscard]] Scheduler &systemScheduler();

} // namespace brevane
