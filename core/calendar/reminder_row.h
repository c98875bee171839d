#pragma once

#include "core/calendar/calendar_grid.h"
#include "core/calendar/store_reminder.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brevane {

// One row of the reminders tile: a task as the tile shows it.
struct ReminderRow
{
    QString id = {};
    // "(No title)" for a task without one.
    QString title = {};
    std::optional<QDateTime> due = {};
    bool hasTime = false;
    // 0xAARRGGBB of the task's list.
    std::optional<quint32> color = {};

    bool operator==(const ReminderRow &) const = default;

    // The tile's rows in display order. Without `showAll` the undated tasks
    // are left out: the default list is what is due by the end of today.
    [[nodiscard]] static QList<ReminderRow> rows(
        const QList<StoreReminder> &tasks, bool showAll, const GridCalendar &calendar);
};

} // namespace brevane
