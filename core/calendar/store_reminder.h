#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// One open task as a calendar store reads it. A recurring task is read as
// its current occurrence only.
struct StoreReminder
{
    // Stable across reads and unique within the store; what completing names.
    QString id = {};
    // As stored; may be empty.
    QString title = {};
    // The due moment; a date without a time is the start of that day in the
    // system's zone.
    std::optional<QDateTime> due = {};
    // The due moment carries a time of day.
    bool hasTime = false;
    // 0xAARRGGBB of the task's list; none when the list has no colour.
    std::optional<quint32> color = {};

    bool operator==(const StoreReminder &) const = default;
};

// How completing a task ended.
enum class ReminderCompletion {
    completed,
    // The task is no longer in the store.
    gone,
    // The store refused the change, or the task changed since it was read.
    refused,
};

} // namespace brevane
