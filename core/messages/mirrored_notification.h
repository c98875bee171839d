#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace brevane {

// One notification another application posted, as the mirror sees it: from a
// record of the notification database or from the desktop's notification
// stream. A plain value.
struct MirroredNotification
{
    // The record's id in its source; the stream numbers its notifications itself.
    qint64 recordID = 0;
    // Who posted it (a bundle id in the database, a desktop-entry id or an
    // application name on the stream); never empty.
    QString appID = {};
    QString title = {};
    // Absent rather than empty.
    std::optional<QString> subtitle = std::nullopt;
    // Title and body are never both empty.
    QString body = {};
    QDateTime delivered = {};

    bool operator==(const MirroredNotification &) const = default;
};

// Turns one record of the notification database into a notification. The
// record's property list comes in already decoded (dictionaries as
// QVariantMap, strings as QString): decoding the bytes is the platform's job.
namespace NotificationRecordParser {

// None when the record is not a dictionary, has no "req" dictionary, has no
// usable application id, or has neither title nor body. `appIdentifier` is
// what the database's app table names for the record; `deliveredDate` counts
// seconds since 2001-01-01 UTC.
[[nodiscard]] std::optional<MirroredNotification> parse(qint64 recordID,
    const std::optional<QString> &appIdentifier, const QVariant &record, double deliveredDate);

} // namespace NotificationRecordParser

} // namespace brevane
