#pragma once

#include "platform/dispatch/scheduler.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace brevane {

// One-shot work at a moment on the wall clock. Unlike the Scheduler's delays,
// which run on the monotonic clock, time the machine spends asleep counts, so
// a deadline that passed during sleep fires right after the wake, and setting
// the clock moves the work with it. Main thread.
class WallClockTimer
{
public:
    virtual ~WallClockTimer();

    // Runs `work` once on the main thread when the wall clock reaches
    // `deadline` (a deadline already passed runs soon, never inside this
    // call). Destroying or cancelling the handle cancels it.
    [[nodiscard]] virtual std::unique_ptr<ScheduledWork> scheduleAt(
        const QDateTime &deadline, std::function<void()> work) = 0;
};

// A timerfd on CLOCK_REALTIME armed with an absolute deadline, watched by the
// main thread's event loop. Requires a QCoreApplication.
[[nodiscard]] std::unique_ptr<WallClockTimer> makeTimerfdWallClockTimer();

// Runs `work` once at the start of the day after `now` in `zone`: on `wallClock` when there is one,
// else after the scheduler's delay until then (what tests advance).
[[nodiscard]] std::unique_ptr<ScheduledWork> scheduleAtNextDay(const QDateTime &now, const QTimeZone &zone,
    WallClockTimer *wallClock, Scheduler &scheduler, std::function<void()> work);

} // namespace brevane
