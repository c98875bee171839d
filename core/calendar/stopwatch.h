#pragma once

#include "core/calendar/running_span.h"

#include <QList>

namespace brevane {

// The focus timer's stopwatch. It exists from its start until the user stops
// it; a paused stopwatch still exists.
struct Stopwatch
{
    static constexpr qsizetype kMaxLaps = 50;

    RunningSpan span = {};
    // Elapsed seconds at each lap, cumulative, oldest first; the newest kMaxLaps.
    QList<double> laps = {};

    [[nodiscard]] static Stopwatch started(const QDateTime &t)
    {
        return Stopwatch {RunningSpan {.start = t}};
    }

    [[nodiscard]] double elapsed(const QDateTime &t) const { return span.elapsed(t); }
    // Records the elapsed time at `t` (at the pause while paused).
    void lap(const QDateTime &t);
    // Each lap's own length, newest first.
    [[nodiscard]] QList<double> splits() const;

    bool operator==(const Stopwatch &) const = default;
};

} // namespace brevane
