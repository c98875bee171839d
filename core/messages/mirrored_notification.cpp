/*
 * Checks one decoded database record field by field and builds a notification from it. The app id
 * is settled first, then the texts, then the date, and the first check that fails ends the parse
 * with no value. Nothing is kept between calls.
 */
#include "core/messages/mirrored_notification.h"

#include "core/base/reference_date.h"

#include <QVariantMap>

#include <cmath>

namespace brevane::NotificationRecordParser {
namespace {

// A value of another type counts as absent rather than being converted, so a number never turns
// into a title.
std::optional<QString> stringAt(const QVariantMap &map, const QString &key)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace

std::optional<MirroredNotification> parse(qint64 recordID, const std::optional<QString> &appIdentifier,
    const QVariant &record, double deliveredDate)
{
    if (record.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap top = record.toMap();
    const auto req = top.constFind(QStringLiteral("req"));
    if (top.isEmpty() || req == top.constEnd() || req->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap request = req->toMap();

    // The record's own id keeps its letter case when the database names the same app.
    const std::optional<QString> recorded = stringAt(top, QStringLiteral("app"));
    std::optional<QString> appID;
    // With "com.Example.Chat" in the record and "com.example.chat" in the table, the record's
    // spelling is used; when they name different apps, the table wins.
    if (recorded && appIdentifier)
        appID = recorded->compare(*appIdentifier, Qt::CaseInsensitive) == 0 ? recorded : appIdentifier;
    else
        appID = recorded ? recorded : appIdentifier;
    if (!appID || appID->isEmpty())
        return std::nullopt;

    const QString title = stringAt(request, QStringLiteral("titl")).value_or(QString());
    const QString body = stringAt(request, QStringLiteral("body")).value_or(QString());
    if (title.isEmpty() && body.isEmpty())
        return std::nullopt;
    std::optional<QString> subtitle = stringAt(request, QStringLiteral("subt"));
    if (subtitle && subtitle->isEmpty())
        subtitle.reset();
    // A date no clock can hold is a damaged record, not a notification.
    if (!std::isfinite(deliveredDate) || std::abs(deliveredDate) > 1e11)
        return std::nullopt;

    // The limit above keeps this within qint64, at about 1e14 milliseconds. A date of 1.5 lands
    // 1500 ms after the reference date.
    const qint64 msecs = kReferenceDateMSecsSinceUnixEpoch + qint64(std::llround(deliveredDate * 1000.0));
    return MirroredNotification {.recordID = recordID,
        .appID = *appID,
        .title = title,
        .subtitle = subtitle,
        .body = body,
        .delivered = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)};
}

} // namespace brevane::NotificationRecordParser
