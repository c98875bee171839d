#pragma once

#include "core/calendar/pomodoro_phase.h"
#include "core/calendar/running_span.h"

#include <optional>

namespace brevane {

// One Pomodoro cycle as the focus timer holds it. After a break the run keeps
// no span: it waits, in the work phase, for the user to start the next block.
struct PomodoroRun
{
    // The phase the run is in, or while waiting the work block it waits for.
    PomodoroPhase phase = PomodoroPhase::work;
    // The running (or paused) phase; none while the run waits.
    std::optional<RunningSpan> span = std::nullopt;

    [[nodiscard]] bool isWaiting() const { return !span.has_value(); }

    bool operator==(const PomodoroRun &) const = default;
};

} // namespace brevane
