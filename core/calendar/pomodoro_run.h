#pragma once

#include "core/calendar/pomodoro_phase.h"
#include "core/calendar/pomodoro_plan.h"
#include "core/calendar/running_span.h"

#include <optional>

namespace brevane {

// One Pomodoro cycle as the focus timer holds it. A work block that ends is
// counted and its break starts by itself; after a break the run keeps no span:
// it waits, in the work phase, for the user to start the next block.
struct PomodoroRun
{
    // The phase the run is in, or while waiting the work block it waits for.
    PomodoroPhase phase = PomodoroPhase::work;
    // Work blocks completed since the run started; never reset within a run.
    qint64 completedWork = 0;
    // The running (or paused) phase; none while the run waits.
    std::optional<RunningSpan> span = std::nullopt;

    // A first work block starting at `t`.
    [[nodiscard]] static PomodoroRun started(const QDateTime &t);

    [[nodiscard]] bool isWaiting() const { return !span.has_value(); }

    // Seconds left in the phase at `t`; the whole length while waiting, never negative.
    [[nodiscard]] double remaining(const QDateTime &t, const PomodoroPlan &plan) const;
    // When the phase ends if nothing changes; none while waiting or paused.
    [[nodiscard]] std::optional<QDateTime> endsAt(const PomodoroPlan &plan) const;
    [[nodiscard]] bool isOver(const QDateTime &t, const PomodoroPlan &plan) const;
    // The run once its phase ends at `t`, whether or not it is over: a break
    // leads to waiting, work to its counted block's break starting at `t`.
    [[nodiscard]] PomodoroRun advanced(const QDateTime &t, const PomodoroPlan &plan) const;
    // Every phase end up to `t` applied, each next phase starting when the
    // previous one ended; a paused or waiting run stays as it is.
    [[nodiscard]] PomodoroRun caughtUp(const QDateTime &t, const PomodoroPlan &plan) const;
    // The 1-based block within its cycle: the one worked on or waited for, or
    // during a break the one just finished.
    [[nodiscard]] qint64 blockNumber(const PomodoroPlan &plan) const;

    bool operator==(const PomodoroRun &) const = default;
};

} // namespace brevane
