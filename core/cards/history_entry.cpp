/*
 * Builds history entries from cards and carries them to stored JSON and back. Writing goes from
 * encodeHistory through toJson, reading from decodeHistory through historyEntryFromJson. Both
 * directions rely on the same key names and the same reference-date offset, so a change on one
 * side needs its match on the other. Reading is all or nothing: one bad field rejects its entry,
 * and one rejected entry rejects the whole list.
 */
#include "core/cards/history_entry.h"

#include "core/base/graphemes.h"
#include "core/base/reference_date.h"
#include "core/cards/activity_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace brevane {
namespace {

// About 31,000 years either way: far beyond any real date, and small enough that
// the milliseconds stay exact in a qint64 and inside QDateTime's range.
constexpr double kLargestSeconds = 1e12;

double secondsSinceReferenceDate(const QDateTime &date)
{
    // The subtraction happens in whole milliseconds and only its result becomes a double: 1,500 ms
    // after the reference date gives 1.5, a moment before it a negative number.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceDateMSecsSinceUnixEpoch) / 1000.0;
}

std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds)
{
    // Must come before the rounding, because llround gives no meaningful result for NaN, infinity
    // or a value too large for its type. At the limit, 1e12 seconds are 1e15 ms, still below 2^53,
    // up to which a double holds every integer.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestSeconds)
        return std::nullopt;
    // Rounded, not truncated: a fraction such as 0.123 has no exact binary form, so the product
    // can land just beside the whole millisecond that was stored.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs + kReferenceDateMSecsSinceUnixEpoch, Qt::UTC);
}

std::optional<QUuid> uuidFromCanonicalText(const QString &text)
{
    // Exactly the 36-character form; QUuid alone would also take braces.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

} // namespace

HistoryEntry HistoryEntry::fromCard(
    const ActivityItem &card, bool held, const QUuid &id, const QDateTime &date)
{
    HistoryEntry entry;
    entry.id = id;
    entry.date = date;
    entry.symbol = card.symbol;
    entry.title = Graphemes::prefix(card.title, kTitleLimit);
    if (card.message)
        entry.message = Graphemes::prefix(*card.message, kMessageLimit);
    entry.held = held;
    return entry;
}

QJsonObject toJson(const HistoryEntry &entry)
{
    // QUuid prints its hex digits in lower case, hence toUpper() for the stored form; reading
    // accepts either case.
    QJsonObject object {
        {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("date"), secondsSinceReferenceDate(entry.date)},
        {QStringLiteral("symbol"), entry.symbol},
        {QStringLiteral("title"), entry.title},
        {QStringLiteral("held"), entry.held},
    };
    if (entry.message)
        object.insert(QStringLiteral("message"), *entry.message);
    return object;
}

std::optional<HistoryEntry> historyEntryFromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue symbol = object.value(QStringLiteral("symbol"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue message = object.value(QStringLiteral("message"));
    const QJsonValue held = object.value(QStringLiteral("held"));
    // A missing key gives an undefined value, which fails its type test here. Without these tests
    // the conversions below would quietly put in defaults such as an empty string, 0 or false.
    if (!id.isString() || !date.isDouble() || !symbol.isString() || !title.isString() || !held.isBool())
        return std::nullopt;
    if (!message.isUndefined() && !message.isNull() && !message.isString())
        return std::nullopt;

    const std::optional<QUuid> uuid = uuidFromCanonicalText(id.toString());
    const std::optional<QDateTime> when = dateFromSecondsSinceReferenceDate(date.toDouble());
    if (!uuid || !when)
        return std::nullopt;

    HistoryEntry entry;
    entry.id = *uuid;
    entry.date = *when;
    entry.symbol = symbol.toString();
    entry.title = title.toString();
    if (message.isString())
        entry.message = message.toString();
    entry.held = held.toBool();
    return entry;
}

QByteArray encodeHistory(const QList<HistoryEntry> &entries)
{
    QJsonArray array;
    for (const HistoryEntry &entry : entries)
        array.append(toJson(entry));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<HistoryEntry>> decodeHistory(const QByteArray &plain)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    // An empty list is stored as [] and comes back as an empty list, while empty bytes fail to
    // parse and give none, so a caller can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<HistoryEntry> entries;
    const QJsonArray array = document.array();
    entries.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<HistoryEntry> entry = historyEntryFromJson(value.toObject());
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace brevane
