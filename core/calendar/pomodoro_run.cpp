/*
 * Does the time arithmetic of the focus timer: spans that can pause, the plan's lengths, the run's
 * change of phase and the stopwatch's laps. No clock is read here; every moment comes in as an
 * argument. For a run, endsAt() is the centre: isOver() compares against it, and caughtUp()
 * repeats it together with advanced() until no phase end lies in the past.
 */
#include "core/calendar/pomodoro_run.h"

#include "core/calendar/stopwatch.h"

#include <algorithm>
#include <cmath>

namespace brevane {

double RunningSpan::secondsFrom(const QDateTime &from, const QDateTime &to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

QDateTime RunningSpan::movedBy(const QDateTime &t, double seconds)
{
    return t.addMSecs(std::llround(seconds * 1000.0));
}

double RunningSpan::elapsed(const QDateTime &t) const
{
    // While paused, time is measured up to the pause, so the result stands still. A span started
    // 100 s ago with 30 s of finished pauses gives 70.
    const QDateTime &reference = pausedAt ? *pausedAt : t;
    const double seconds = RunningSpan::secondsFrom(start, reference) - pausedTotal;
    return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

void RunningSpan::pause(const QDateTime &t)
{
    // A second pause keeps the first moment; overwriting it would count the time in between as
    // running.
    if (!pausedAt)
        pausedAt = t;
}

void RunningSpan::resume(const QDateTime &t)
{
    if (!pausedAt)
        return;
    // A resume moment before the pause, as after a clock set back, adds nothing instead of
    // shrinking the total.
    pausedTotal += std::max(0.0, RunningSpan::secondsFrom(*pausedAt, t));
    pausedAt.reset();
}

PomodoroPlan PomodoroPlan::make(double work, double shortBreak, double longBreak, qint64 longEvery)
{
    return {work, shortBreak, longBreak, std::max<qint64>(1, longEvery)};
}

PomodoroPlan PomodoroPlan::minutes(qint64 work, qint64 shortBreak, qint64 longBreak, qint64 longEvery)
{
    const auto held = [](qint64 minutes) {
        // Clamping comes before the multiplication, so a huge setting cannot overflow: 0 becomes
        // 60 s and 500 becomes 7200 s.
        return static_cast<double>(std::clamp(minutes, kMinuteMin, kMinuteMax) * 60);
    };
    return make(held(work), held(shortBreak), held(longBreak), longEvery);
}

double PomodoroPlan::duration(PomodoroPhase phase) const
{
    switch (phase) {
    case PomodoroPhase::work:
        return work;
    case PomodoroPhase::shortBreak:
        return shortBreak;
    case PomodoroPhase::longBreak:
        return longBreak;
    }
    return work;
}

PomodoroPhase PomodoroPlan::breakAfter(qint64 completedWork) const
{
    // A stored plan may carry a cycle below 1; it then never earns a long break.
    if (completedWork <= 0 || longEvery < 1)
        return PomodoroPhase::shortBreak;
    // With longEvery at 4, counts 4 and 8 give the long break. The check above also keeps zero out
    // of this remainder.
    return completedWork % longEvery == 0 ? PomodoroPhase::longBreak : PomodoroPhase::shortBreak;
}

PomodoroRun PomodoroRun::started(const QDateTime &t)
{
    return PomodoroRun {.span = RunningSpan {.start = t}};
}

double PomodoroRun::remaining(const QDateTime &t, const PomodoroPlan &plan) const
{
    const double length = plan.duration(phase);
    if (!span)
        return length;
    const double left = length - span->elapsed(t);
    return std::isnan(left) || left < 0 ? 0 : left;
}

std::optional<QDateTime> PomodoroRun::endsAt(const PomodoroPlan &plan) const
{
    if (!span || span->isPaused())
        return std::nullopt;
    // Finished pauses push the end back: a 1500 s block started at 10:00 with 120 s of pauses ends
    // at 10:27.
    return RunningSpan::movedBy(span->start, span->pausedTotal + plan.duration(phase));
}

bool PomodoroRun::isOver(const QDateTime &t, const PomodoroPlan &plan) const
{
    const std::optional<QDateTime> end = endsAt(plan);
    return end && t >= *end;
}

PomodoroRun PomodoroRun::advanced(const QDateTime &t, const PomodoroPlan &plan) const
{
    if (isBreak(phase))
        return PomodoroRun {.phase = PomodoroPhase::work, .completedWork = completedWork};
    // The block is counted before the break is chosen, so the fourth block itself earns the long
    // break.
    const qint64 counted = completedWork + 1;
    return PomodoroRun {
        .phase = plan.breakAfter(counted), .completedWork = counted, .span = RunningSpan {.start = t}};
}

PomodoroRun PomodoroRun::caughtUp(const QDateTime &t, const PomodoroPlan &plan) const
{
    PomodoroRun run = *this;
    // A break always leads to waiting, so at most two steps apply; the bound only guards the loop.
    for (int step = 0; step < 1000; ++step) {
        const std::optional<QDateTime> end = run.endsAt(plan);
        if (!end || t < *end)
            break;
        // Advancing from the phase's own end, not from t, keeps the times true after a long gap.
        // Work from 10:00 to 10:25 with a 5 min break, caught up at 10:40, has its break end at
        // 10:30 and is now waiting.
        run = run.advanced(*end, plan);
    }
    return run;
}

qint64 PomodoroRun::blockNumber(const PomodoroPlan &plan) const
{
    // The plan's fields can be set without make(), so the cycle is raised to 1 here to avoid
    // dividing by zero.
    const qint64 cycle = std::max<qint64>(1, plan.longEvery);
    // C++'s remainder takes the dividend's sign, as the block count wants.
    if (phase == PomodoroPhase::work)
        return completedWork % cycle + 1;
    // During a break the finished block is already counted, hence the minus one: with 4 done in a
    // cycle of 4, the break shows block 4 and the work after it block 1.
    return (completedWork - 1) % cycle + 1;
}

void Stopwatch::lap(const QDateTime &t)
{
    // Drops the oldest laps until one place is free, so the list holds at most kMaxLaps after the
    // append.
    if (laps.size() >= kMaxLaps)
        laps.remove(0, laps.size() - kMaxLaps + 1);
    laps.append(elapsed(t));
}

QList<double> Stopwatch::splits() const
{
    QList<double> result;
    result.reserve(laps.size());
    // Laps are stored as total elapsed times and splits are their differences, newest first: laps
    // 10, 25, 45 give 20, 15, 10.
    for (qsizetype i = laps.size() - 1; i >= 0; --i)
        result.append(i == 0 ? laps[0] : laps[i] - laps[i - 1]);
    return result;
}

} // namespace brevane
