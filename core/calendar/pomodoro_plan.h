#pragma once

#include "core/calendar/pomodoro_phase.h"

#include <QtGlobal>

namespace brevane {

// The lengths of one Pomodoro cycle, in seconds, and how many work blocks make
// a cycle (a long break follows every block whose count is a multiple of it).
struct PomodoroPlan
{
    double work = 1500;
    double shortBreak = 300;
    double longBreak = 900;
    qint64 longEvery = 4;

    // The lengths as given; longEvery raised to at least 1.
    [[nodiscard]] static PomodoroPlan make(
        double work, double shortBreak, double longBreak, qint64 longEvery);
    // Whole minutes, each held within 1 to 120, as the settings give them.
    [[nodiscard]] static PomodoroPlan minutes(
        qint64 work, qint64 shortBreak, qint64 longBreak, qint64 longEvery);
    [[nodiscard]] static PomodoroPlan classic() { return {}; }
    static constexpr qint64 kMinuteMin = 1;
    static constexpr qint64 kMinuteMax = 120;

    [[nodiscard]] double duration(PomodoroPhase phase) const;
    // The break after `completedWork` blocks: long on every multiple of longEvery.
    [[nodiscard]] PomodoroPhase breakAfter(qint64 completedWork) const;

    bool operator==(const PomodoroPlan &) const = default;
};

} // namespace brevane
