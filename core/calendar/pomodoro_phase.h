#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// Where a Pomodoro run stands: a work block or one of the two breaks. Stored by
// its raw value.
enum class PomodoroPhase {
    work,
    shortBreak,
    longBreak,
};

inline constexpr std::array<PomodoroPhase, 3> kAllPomodoroPhases = {
    PomodoroPhase::work, PomodoroPhase::shortBreak, PomodoroPhase::longBreak};

// The stored form: "work", "shortBreak", "longBreak".
[[nodiscard]] QString rawValue(PomodoroPhase phase);
// Exactly one of the three stored forms, case-sensitive; anything else is no phase.
[[nodiscard]] std::optional<PomodoroPhase> pomodoroPhaseFromRawValue(QStringView raw);

// What the user reads: "Work", "Short break", "Long break".
[[nodiscard]] QString label(PomodoroPhase phase);

[[nodiscard]] constexpr bool isBreak(PomodoroPhase phase)
{
    return phase != PomodoroPhase::work;
}

} // namespace brevane
