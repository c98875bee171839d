#pragma once

#include "core/calendar/cal_event.h"
#include "core/cards/activity_item.h"

#include <QDateTime>

namespace brevane::MeetingCard {

// The persistent card that offers to join a meeting about to start: the
// minutes left (or "Starting now") and a button named after the link's host.
[[nodiscard]] ActivityItem make(const CalEvent &event, const QString &joinURL, const QDateTime &now);

} // namespace brevane::MeetingCard
