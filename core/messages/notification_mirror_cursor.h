#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Which records of the notification source are new. The mirror owns one and
// makes it anew when it starts and at its first readable scan; "now" is
// always an argument.
class NotificationMirrorCursor
{
public:
    // How long before the start a record may have been delivered and still
    // count as new: records are written a moment after their delivery.
    static constexpr double writeLag = 15.0;

    struct Row
    {
        qint64 recordID = 0;
        QDateTime delivered = {};
        bool operator==(const Row &) const = default;
    };

    explicit NotificationMirrorCursor(QDateTime startedAt);

    // What the source holds at the first scan is never surfaced: rows
    // delivered by `now` are marked seen; future ones stay out.
    void baseline(const QList<Row> &rows, const QDateTime &now);
    // The ids to surface, by delivery time then id. They are not marked seen
    // here: the caller marks them once it had a definite answer about each
    // (markSeen), so a failed fetch tries them again at the next scan.
    [[nodiscard]] QList<qint64> due(const QList<Row> &rows, const QDateTime &now);
    void markSeen(qint64 recordID) { m_seen.insert(recordID); }
    // The earliest future delivery not yet seen.
    [[nodiscard]] std::optional<QDateTime> nextScheduled(const QList<Row> &rows, const QDateTime &now) const;

    [[nodiscard]] const QSet<qint64> &seen() const { return m_seen; }
    [[nodiscard]] const QDateTime &startedAt() const { return m_startedAt; }

private:
    QSet<qint64> m_seen;
    QDateTime m_startedAt;
};

} // namespace brevane
