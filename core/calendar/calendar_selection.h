#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace brevane::CalendarSelection {

// The calendars that are read: every one of `all` that the user did not hide,
// in the order of `all`. Matching is exact (case-sensitive); a hidden id that
// names no calendar has no effect, and a repeated id stays repeated.
[[nodiscard]] QStringList visible(const QStringList &all, const QSet<QString> &hidden);

} // namespace brevane::CalendarSelection
