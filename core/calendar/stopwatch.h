#pragma once

#include "core/calendar/running_span.h"

namespace brevane {

// The focus timer's stopwatch. It exists from its start until the user stops
// it; a paused stopwatch still exists.
struct Stopwatch
{
    RunningSpan span = {};

    bool operator==(const Stopwatch &) const = default;
};

} // namespace brevane
