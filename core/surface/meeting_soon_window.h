#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brevane::MeetingSoonWindow {

// How long before its start a meeting counts as soon, in seconds.
inline constexpr double lead = 600.0;
// How long after its start it still counts, in seconds.
inline constexpr double tail = 60.0;

// True from `lead` seconds before `start` until `tail` seconds after it, both
// ends included. An invalid date is never inside the window.
[[nodiscard]] bool contains(const QDateTime &start, const QDateTime &now);

// The earliest of `starts` inside the window at `now`; none when none is.
[[nodiscard]] std::optional<QDateTime> next(const QList<QDateTime> &starts, const QDateTime &now);

// "now" once the start has come, otherwise the whole minutes left rounded up
// followed by " min" ("1 min" half a second ahead, "11 min" at 601 s). An
// invalid date gives the empty text the pill shows for no meeting.
[[nodiscard]] QString countdown(const QDateTime &start, const QDateTime &now);

} // namespace brevane::MeetingSoonWindow
