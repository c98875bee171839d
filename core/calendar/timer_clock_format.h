#pragma once

#include <QString>

namespace brevane::TimerClockFormat {

// 25:00, 1:02:03. A countdown takes whole seconds upwards, so a fresh phase
// shows its full length and 0:01 stays until the phase is over; a running
// time takes them downwards.
[[nodiscard]] QString string(double seconds, bool countdown);
// 1:05.30, 1:00:00.00: whole hundredths, downwards.
[[nodiscard]] QString stopwatch(double seconds);
// 5 min, 1 h, 1 h 30 min: minutes rounded half away from zero.
[[nodiscard]] QString duration(double seconds);

} // namespace brevane::TimerClockFormat
