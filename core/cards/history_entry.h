#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace brevane {

struct ActivityItem;

// One remembered card of the card history: what the history window lists and
// what the history file keeps. A value; identified by `id`, equal when every
// field is equal.
struct HistoryEntry
{
    QUuid id = {};
    QDateTime date = {};
    // The card's symbol name, unchanged.
    QString symbol = {};
    // At most kTitleLimit characters (grapheme clusters).
    QString title = {};
    // At most kMessageLimit characters; absent when the card had no message.
    std::optional<QString> message = std::nullopt;
    // The card was held back by the triage mode instead of shown.
    bool held = false;

    bool operator==(const HistoryEntry &) const = default;

    static constexpr qsizetype kTitleLimit = 120;
    static constexpr qsizetype kMessageLimit = 300;

    // The entry for `card`, with the texts cut to their limits. Identity and time
    // come in as arguments.
    [[nodiscard]] static HistoryEntry fromCard(
        const ActivityItem &card, bool held, const QUuid &id, const QDateTime &date);
};

// The stored form of one entry: "id" (upper-case 36-character UUID), "date"
// (seconds since 2001-01-01 00:00:00 UTC, with fraction), "symbol", "title",
// "message" (left out when absent) and "held".
[[nodiscard]] QJsonObject toJson(const HistoryEntry &entry);
// None when a key is missing or has another JSON type, or the id is not a UUID.
// Unknown keys are ignored; a JSON null "message" is an absent message.
[[nodiscard]] std::optional<HistoryEntry> historyEntryFromJson(const QJsonObject &object);

// The plain content of the history file: a compact JSON array of entries.
[[nodiscard]] QByteArray encodeHistory(const QList<HistoryEntry> &entries);
// The list, or none when the bytes are not a JSON array or any element is not an entry.
[[nodiscard]] std::optional<QList<HistoryEntry>> decodeHistory(const QByteArray &plain);

} // namespace brevane
