/*
 * Maps phases to their stored and displayed texts. Parsing compares the input with rawValue() of
 * each entry in kAllPomodoroPhases, so a new phase needs a place in that array as well as in both
 * switches, or its stored form cannot be read back.
 */
#include "core/calendar/pomodoro_phase.h"

namespace brevane {

QString rawValue(PomodoroPhase phase)
{
    switch (phase) {
    case PomodoroPhase::work:
        return QStringLiteral("work");
    case PomodoroPhase::shortBreak:
        return QStringLiteral("shortBreak");
    case PomodoroPhase::longBreak:
        return QStringLiteral("longBreak");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("work");
}

std::optional<PomodoroPhase> pomodoroPhaseFromRawValue(QStringView raw)
{
    for (PomodoroPhase phase : kAllPomodoroPhases) {
        if (raw == rawValue(phase))
            return phase;
    }
    return std::nullopt;
}

QString label(PomodoroPhase phase)
{
    switch (phase) {
    case PomodoroPhase::work:
        return QStringLiteral("Work");
    case PomodoroPhase::shortBreak:
        return QStringLiteral("Short break");
    case PomodoroPhase::longBreak:
        return QStringLiteral("Long break");
    }
    return QStringLiteral("Work");
}

} // namespace brevane
