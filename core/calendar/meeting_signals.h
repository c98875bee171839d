#pragma once

#include "core/calendar/cal_event.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace brevane::MeetingSignals {

// A meeting and its start: a meeting moved to another time is a new meeting.
[[nodiscard]] QString key(const CalEvent &event);

struct Starting
{
    // The signalled keys still worth remembering (those of current candidates).
    QSet<QString> fired;
    // The candidates to signal now, in list order.
    QList<CalEvent> due;
};
// The candidates that start within two minutes or started at most one minute
// ago and have not been signalled yet.
[[nodiscard]] Starting starting(
    const QList<CalEvent> &candidates, const QSet<QString> &fired, const QDateTime &now);

// The earliest candidate that starts within ten minutes or started at most
// one minute ago (the first in list order among equal starts).
[[nodiscard]] std::optional<CalEvent> soon(const QList<CalEvent> &candidates, const QDateTime &now);

// The next moment after `now` at which soon() can change: half a second after
// a candidate enters or leaves its window.
[[nodiscard]] std::optional<QDateTime> nextSoonEdge(const QList<CalEvent> &candidates, const QDateTime &now);

} // namespace brevane::MeetingSignals
