#pragma once

#include "core/calendar/pomodoro_run.h"
#include "core/calendar/stopwatch.h"

#include <QByteArray>

#include <optional>

namespace brevane {

// The focus timer's saved document: a JSON object with an optional "pomodoro"
// and an optional "stopwatch". Dates are seconds since 2001-01-01 00:00:00 UTC
// with their fraction; absent values are left out.
struct FocusTimerState
{
    std::optional<PomodoroRun> pomodoro = std::nullopt;
    std::optional<Stopwatch> stopwatch = std::nullopt;

    [[nodiscard]] QByteArray encoded() const;
    // Fails as a whole on damaged JSON, a missing required key, a value of the
    // wrong kind or an unknown phase; keys it does not know are ignored.
    [[nodiscard]] static std::optional<FocusTimerState> decoded(const QByteArray &json);

    bool operator==(const FocusTimerState &) const = default;
};

} // namespace brevane
