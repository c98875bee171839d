#pragma once

#include <QDateTime>
#include <QString>

// How long ago a moment was, in words, as the history rows show it: the
// largest whole calendar unit between it and now ("2 minutes ago",
// "3 hours ago"), with the named forms of one unit ("yesterday",
// "last week", "last month", "last year") and "now" under a second. A moment
// after now (a clock set back) reads forward the same way ("in 2 minutes",
// "tomorrow").
namespace brevane::RelativeDate {

[[nodiscard]] QString text(const QDateTime &date, const QDateTime &now);

} // namespace brevane::RelativeDate
