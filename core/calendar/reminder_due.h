#pragma once

#include "core/calendar/calendar_grid.h"

#include <QCollator>
#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace brevane::ReminderDue {

// How pressing a reminder is, for its colour.
enum class Status {
    overdue,
    today,
    later,
    undated,
};

// Which form of the due moment the caller's formatter is asked for.
enum class Style {
    time,
    weekday,
    date,
};

using Format = std::function<QString(const QDateTime &due, Style style)>;

// A timed reminder is overdue the moment its time passes; an untimed one only
// once its day is over.
[[nodiscard]] Status status(
    const std::optional<QDateTime> &due, bool hasTime, const QDateTime &now, const GridCalendar &calendar);

// "Overdue" only for earlier days: a timed reminder of today keeps showing its
// time. `format` is called at most once.
[[nodiscard]] QString label(const std::optional<QDateTime> &due, bool hasTime, const QDateTime &now,
    const GridCalendar &calendar, const Format &format);

// The moment a reminder sorts by: its time when it has one, otherwise the
// start of its day (so the untimed reminders of a day lead its timed ones).
[[nodiscard]] std::optional<QDateTime> sortKey(
    const std::optional<QDateTime> &due, bool hasTime, const GridCalendar &calendar);

// Display order: by sort key, undated last, then by title ignoring letter case
// in the user's language.
template<typename T, typename Due, typename Title, typename HasTime>
[[nodiscard]] QList<T> ordered(
    QList<T> items, Due due, Title title, const GridCalendar &calendar, HasTime hasTime)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed
    {
        std::optional<QDateTime> key;
        QString title;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.append({sortKey(due(items[i]), hasTime(items[i]), calendar), title(items[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.key.has_value() != b.key.has_value())
            return a.key.has_value();
        if (a.key && *a.key != *b.key)
            return *a.key < *b.key;
        return collator.compare(a.title, b.title) < 0;
    });
    QList<T> out;
    out.reserve(items.size());
    for (const Keyed &entry : std::as_const(keyed))
        out.append(std::move(items[entry.index]));
    return out;
}

} // namespace brevane::ReminderDue
