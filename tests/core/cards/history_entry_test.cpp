/*
 * Checks how a card becomes a history entry and how entries are stored as JSON and read back.
 * fromCard() shortens the texts and takes the id, date and held flag from its caller. toJson() and
 * historyEntryFromJson() convert one entry, while encodeHistory() and decodeHistory() do the same
 * for a whole list. Reading is strict about required keys and types but tolerates unknown keys,
 * and any failure yields an empty optional instead of a partial result.
 */
#include "core/cards/activity_item.h"
#include "core/cards/history_entry.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Lower case here, so the upper-case id expected in the stored form proves that a conversion took
// place.
const QUuid kId = QUuid::fromString(QStringLiteral("6f1d2c3b-4a59-4e7d-8c1b-2a3f4e5d6c7b"));
// 2021-01-01 00:00:00.250 UTC: 631152000.25 s after 2001-01-01.
const QDateTime kDate = QDateTime::fromMSecsSinceEpoch(1609459200250, Qt::UTC);

// Malformed text gives an empty object, not an error, so a typo in a JSON literal would look like
// a refusal by the decoder.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(HistoryEntry, FromCardCutsTextsByWhatAPersonSees)
{
    // A flag is two code points and four UTF-16 units: a cut counting units
    // would split it.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // The title has 124 visible characters and is cut to 120: 119 letters and the flag, which
    // together are 123 UTF-16 units. The message goes from 310 flags to 300.
    ActivityItem card {.title = QString(119, u'a') + flag + QStringLiteral("tail"),
        .message = flag.repeated(310),
        .symbol = QStringLiteral("brevane.tomato"),
        .duration = 5};
    const HistoryEntry entry = HistoryEntry::fromCard(card, true, kId, kDate);
    EXPECT_EQ(entry.id, kId);
    EXPECT_EQ(entry.date, kDate);
    EXPECT_EQ(entry.symbol, QStringLiteral("brevane.tomato"));
    EXPECT_EQ(entry.title, QString(119, u'a') + flag);
    EXPECT_EQ(entry.message, flag.repeated(300));
    EXPECT_TRUE(entry.held);

    card.title = QString(130, u'b');
    card.message = std::nullopt;
    const HistoryEntry shown = HistoryEntry::fromCard(card, false, kId, kDate);
    EXPECT_EQ(shown.title, QString(120, u'b'));
    EXPECT_FALSE(shown.message.has_value());
    EXPECT_FALSE(shown.held);
}

TEST(HistoryEntry, StoredFormUsesUpperCaseIdsAndSecondsSince2001)
{
    const HistoryEntry entry {
        kId, kDate, QStringLiteral("bell"), QStringLiteral("Title"), std::nullopt, false};
    const QJsonObject object = toJson(entry);
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("6F1D2C3B-4A59-4E7D-8C1B-2A3F4E5D6C7B"));
    // 2001-01-01 lies 978307200 s after 1970, and 1609459200.25 - 978307200 = 631152000.25. The
    // quarter second must survive.
    EXPECT_DOUBLE_EQ(object.value("date").toDouble(), 631152000.25);
    EXPECT_EQ(object.value("symbol").toString(), QStringLiteral("bell"));
    EXPECT_EQ(object.value("title").toString(), QStringLiteral("Title"));
    EXPECT_EQ(object.value("held"), QJsonValue(false));
    EXPECT_FALSE(object.contains("message"));
    // The count also catches stray keys that the checks above do not name.
    EXPECT_EQ(object.size(), 5);

    HistoryEntry withMessage = entry;
    // A message that is present but empty is still written, so it stays distinct from no message,
    // which leaves the key out.
    withMessage.message = QString();
    EXPECT_EQ(toJson(withMessage).value("message"), QJsonValue(QString()));
}

TEST(HistoryEntry, ListRoundTripsThroughTheCompactPlainContent)
{
    const QList<HistoryEntry> entries = {
        {kId, kDate, QStringLiteral("bell"), QStringLiteral("One"), QStringLiteral("a / b \"c\""), true},
        {QUuid::createUuid(), kDate.addSecs(-3600), QStringLiteral("star"), QStringLiteral("Two"),
            std::nullopt, false},
        // Before 2001: a negative number of seconds.
        {QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QString(), QString(), QString(),
            false},
    };
    const QByteArray plain = encodeHistory(entries);
    EXPECT_FALSE(plain.contains('\n'));
    // The slash and quotes in the first message exercise escaping. A failed decode would be an
    // empty optional and compare unequal to the list.
    EXPECT_EQ(decodeHistory(plain), entries);
    EXPECT_EQ(encodeHistory({}), QByteArray("[]"));
    // An empty history decodes to an empty list, not to the empty optional that means unreadable
    // content.
    EXPECT_EQ(decodeHistory("[]"), QList<HistoryEntry>());
}

TEST(HistoryEntry, DecodesWhatOtherWritersMayHaveWritten)
{
    // Lower-case id, an integer date, a null message and an unknown key.
    const auto entry = historyEntryFromJson(
        parse(R"({"id":"6f1d2c3b-4a59-4e7d-8c1b-2a3f4e5d6c7b","date":0,"symbol":"s","title":"t",)"
              R"("message":null,"held":true,"extra":1})"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, kId);
    // A stored date of 0 is the reference moment itself, 2001-01-01 UTC, written here in
    // milliseconds since 1970.
    EXPECT_EQ(entry->date, QDateTime::fromMSecsSinceEpoch(978307200000, Qt::UTC));
    EXPECT_FALSE(entry->message.has_value());
    EXPECT_TRUE(entry->held);
}

TEST(HistoryEntry, RejectsEntriesWithMissingOrMistypedKeys)
{
    // Every key is filled in, the optional message too, so each case below breaks exactly one
    // thing. If this entry were refused, all the cases would pass for the wrong reason.
    const QJsonObject good =
        toJson({kId, kDate, QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("m"), true});
    ASSERT_TRUE(historyEntryFromJson(good).has_value());

    struct Case
    {
        const char *name;
        const char *key;
        QJsonValue value; // Undefined removes the key.
    };
    // There is no case for a missing message because its absence is valid; only a wrong type is
    // refused.
    const Case cases[] = {
        {"no id", "id", QJsonValue::Undefined},
        {"braced id", "id", QStringLiteral("{6F1D2C3B-4A59-4E7D-8C1B-2A3F4E5D6C7B}")},
        {"not a uuid", "id", QStringLiteral("6F1D2C3B-4A59-4E7D-8C1B-2A3F4E5D6C7")},
        {"numeric id", "id", 7},
        {"no date", "date", QJsonValue::Undefined},
        {"date as text", "date", QStringLiteral("631152000")},
        {"date beyond any calendar", "date", 1e300},
        {"no symbol", "symbol", QJsonValue::Undefined},
        {"no title", "title", QJsonValue::Undefined},
        {"numeric title", "title", 1},
        {"numeric message", "message", 2},
        {"no held", "held", QJsonValue::Undefined},
        {"held as number", "held", 1},
    };
    for (const Case &c : cases) {
        QJsonObject object = good;
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.value);
        EXPECT_FALSE(historyEntryFromJson(object).has_value()) << c.name;
    }

    // One bad element fails the whole list; so does anything but an array.
    QJsonArray mixed {good, QJsonObject {}};
    EXPECT_FALSE(decodeHistory(QJsonDocument(mixed).toJson()).has_value());
    EXPECT_FALSE(decodeHistory(QJsonDocument(QJsonArray {good, 3}).toJson()).has_value());
    EXPECT_FALSE(decodeHistory(QJsonDocument(good).toJson()).has_value());
    // The last two inputs are not valid JSON at all: an array cut short and bytes that form no
    // text.
    EXPECT_FALSE(decodeHistory("[").has_value());
    EXPECT_FALSE(decodeHistory(QByteArray(40, '\x9c')).has_value());
}

} // namespace
} // namespace brevane
