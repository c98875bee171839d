/*
 * Builds the reminders tile's rows in one pass over the stored tasks, then hands the finished list
 * to ReminderDue for its order.
 */
#include "core/calendar/reminder_row.h"

#include "core/calendar/reminder_due.h"

namespace brevane {

QList<ReminderRow> ReminderRow::rows(
    const QList<StoreReminder> &tasks, bool showAll, const GridCalendar &calendar)
{
    QList<ReminderRow> rows;
    for (const StoreReminder &task : tasks) {
        if (!showAll && !task.due)
            continue;
        // Only an empty title is replaced: one of blanks is what the user typed.
        rows.append(ReminderRow {
            .id = task.id,
            .title = task.title.isEmpty() ? QStringLiteral("(No title)") : task.title,
            .due = task.due,
            .hasTime = task.due && task.hasTime,
            .color = task.color,
        });
    }
    // The accessors read finished rows, not stored tasks, so an untitled task takes part as "(No
    // title)" and an undated one has hasTime false.
    return ReminderDue::ordered(
        std::move(rows), [](const ReminderRow &row) { return row.due; },
        [](const ReminderRow &row) { return row.title; }, calendar,
        [](const ReminderRow &row) { return row.hasTime; });
}

} // namespace brevane
