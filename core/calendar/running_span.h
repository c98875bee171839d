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

    // Seconds run by `t` (by the pause while paused); never negative.
    [[nodiscard]] double elapsed(const QDateTime &t) const;
    // A second pause keeps the first pause's moment.
    void pause(const QDateTime &t);
    // Only a paused span resumes; a moment before the pause adds nothing.
    void resume(const QDateTime &t);

    // Seconds from `from` to `to`, with the clock's millisecond precision.
    [[nodiscard]] static double secondsFrom(const QDateTime &from, const QDateTime &to);
    // `t` moved by `seconds`, rounded to the clock's millisecond.
    [[nodiscard]] static QDateTime movedBy(const QDateTime &t, double seconds);

    bool operator==(const RunningSpan &) const = default;
};

} // namespace brevane
