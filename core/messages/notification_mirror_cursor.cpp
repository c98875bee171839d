/*
 * Sorts the rows of each scan into seen, due and still to come, using the set of seen ids and the
 * start time. baseline fills the set from the first scan; later scans ask due for ids, and the
 * caller reports back through markSeen. Until it does, due returns the same ids again.
 */
#include "core/messages/notification_mirror_cursor.h"

#include <algorithm>

namespace brevane {

NotificationMirrorCursor::NotificationMirrorCursor(QDateTime startedAt)
    : m_startedAt(std::move(startedAt))
{ }

void NotificationMirrorCursor::baseline(const QList<Row> &rows, const QDateTime &now)
{
    for (const Row &row : rows) {
        if (row.delivered <= now)
            m_seen.insert(row.recordID);
    }
}

QList<qint64> NotificationMirrorCursor::due(const QList<Row> &rows, const QDateTime &now)
{
    // A deleted record's id is forgotten, so a new record under it is new.
    QSet<qint64> present;
    present.reserve(rows.size());
    for (const Row &row : rows)
        present.insert(row.recordID);
    m_seen.intersect(present);

    // A start at 12:00:00 puts the limit at 11:59:45, and a row delivered exactly then is still
    // due.
    const QDateTime earliest = m_startedAt.addMSecs(qint64(-writeLag * 1000));
    QList<Row> dueRows;
    for (const Row &row : rows) {
        if (m_seen.contains(row.recordID))
            continue;
        if (row.delivered < earliest)
            m_seen.insert(row.recordID); // never due
        else if (row.delivered <= now)
            dueRows.append(row);
    }
    // The id settles equal delivery times, so the order doesn't depend on how the rows came in.
    std::sort(dueRows.begin(), dueRows.end(), [](const Row &a, const Row &b) {
        return a.delivered != b.delivered ? a.delivered < b.delivered : a.recordID < b.recordID;
    });
    QList<qint64> ids;
    ids.reserve(dueRows.size());
    for (const Row &row : dueRows)
        ids.append(row.recordID);
    return ids;
}

std::optional<QDateTime> NotificationMirrorCursor::nextScheduled(
    const QList<Row> &rows, const QDateTime &now) const
{
    std::optional<QDateTime> next;
    for (const Row &row : rows) {
        // Strictly later than now, because due already takes a row delivered at this very moment.
        if (row.delivered > now && !m_seen.contains(row.recordID) && (!next || row.delivered < *next))
            next = row.delivered;
    }
    return next;
}

} // namespace brevane
