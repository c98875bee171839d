#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace brevane::CalendarDedup {

// The identity under which two events from different calendars count as one:
// the folded title and the start and end minute.
struct Key
{
    QString title;
    // Whole minutes since 2001-01-01 00:00:00 UTC, rounded down.
    qint64 start = 0;
    qint64 end = 0;
    bool allDay = false;

    bool operator==(const Key &) const = default;
};

[[nodiscard]] inline size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.title, key.start, key.end, key.allDay);
}

struct Item
{
    Key key;
    bool hasJoinLink = false;
};

// Case and diacritics folded, whitespace runs joined by one space, times cut
// to the minute they fall in (never rounded up).
[[nodiscard]] Key key(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay);

// One index per distinct key, in order of each key's first appearance. A
// later copy with a join link takes the place of an earlier copy without one,
// so the result is not necessarily ascending.
[[nodiscard]] QList<qint64> keep(const QList<Item> &items);

} // namespace brevane::CalendarDedup
