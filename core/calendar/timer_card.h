#pragma once

#include "core/calendar/pomodoro_run.h"
#include "core/cards/activity_item.h"

#include <QString>

namespace brevane::TimerCard {

// The card for the end of a Pomodoro phase: "Break's over" (persistent, with
// start-work and stop buttons) when a break ended or the run now waits,
// otherwise "Block N done" naming the break that starts.
[[nodiscard]] ActivityItem make(PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan);

// The privacy-log line: "timer: work ended, now shortBreak".
[[nodiscard]] QString logLine(PomodoroPhase ended, const PomodoroRun &run);

} // namespace brevane::TimerCard
