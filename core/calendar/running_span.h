#pragma once

#include <QDateTime>

#include <optional>

namespace brevane {

// A stretch of running time that can be paused. The start never moves; a pause
// records its moment and, once resumed, adds its length to the paused total,
// so the time run is always (now or the pause) − start − paused total.
struct RunningSpan
{
    QDateTime start = {};
    // Present while paused: the moment of the pause.
    std::optional<QDateTime> pausedAt = std::nullopt;
    // Seconds spent in pauses that have ended.
    double pausedTotal = 0;

    [[nodiscard]] bool isPaused() const { return pausedAt.has_value(); }

    bool operator==(const RunningSpan &) const = default;
};

} // namespace brevane
