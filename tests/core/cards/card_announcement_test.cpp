/*
 * Pins down the sentence that announces a card. CardAnnouncement::text builds it from a kind, a
 * title and an optional message, and CardAnnouncement::kind derives the kind from an ActivityItem.
 * The tests hand text its kind directly and check kind alone, so wording and classification fail
 * separately.
 */
#include "core/cards/activity_item.h"
#include "core/cards/card_announcement.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using CardAnnouncement::Kind;

const QString ellipsis = QStringLiteral("\u2026");

// A blank title counts as missing and brings in the kind's fallback heading. A blank, empty or
// absent message leaves the heading with no separator behind it. The separator depends on what is
// present: "Automation: Build" for a title, "Automation. ok" for a message without one.
TEST(CardAnnouncement, HeadingsAndSeparators)
{
    struct Row
    {
        Kind kind;
        QString title;
        std::optional<QString> message;
        QString expected;
    };
    const Row rows[] = {
        {Kind::text, QStringLiteral("  Ada  "), QStringLiteral("line one\nline two"),
            QStringLiteral("Message from Ada: line one line two")},
        {Kind::text, QString(), QStringLiteral("hi"), QStringLiteral("New message: hi")},
        {Kind::email, QString(), std::nullopt, QStringLiteral("New email")},
        {Kind::email, QStringLiteral("Bob"), QStringLiteral("Lunch?"),
            QStringLiteral("Email from Bob: Lunch?")},
        {Kind::automation, QStringLiteral("Build"), QStringLiteral("    "),
            QStringLiteral("Automation: Build")},
        {Kind::automation, QString(), QStringLiteral("ok"), QStringLiteral("Automation. ok")},
        {Kind::notice, QStringLiteral(" \n\t "), QStringLiteral("Battery low"),
            QStringLiteral("Brevane. Battery low")},
        {Kind::notice, QStringLiteral("Meeting"), std::nullopt, QStringLiteral("Meeting")},
        {Kind::notice, QStringLiteral("Meeting"), QString(), QStringLiteral("Meeting")},
        // The text is trimmed of line breaks at both ends, then line feeds inside become spaces.
        {Kind::text, QStringLiteral("Ada"), QStringLiteral("\n\n hi \n\u2029"),
            QStringLiteral("Message from Ada: hi")},
        {Kind::text, QStringLiteral("Ada"), QStringLiteral("a\n\nb"),
            QStringLiteral("Message from Ada: a  b")},
        // Only the line feed is replaced; a carriage return stays where it was.
        {Kind::text, QStringLiteral("Ada"), QStringLiteral("a\r\nb"),
            QStringLiteral("Message from Ada: a\r b")},
        {Kind::text, QStringLiteral("Ada"), QStringLiteral("a\u2028b"),
            QStringLiteral("Message from Ada: a\u2028b")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(CardAnnouncement::text(row.kind, row.title, row.message), row.expected);
    }
}

// The limit counts characters as a reader sees them, and white space at the end of the cut goes
// before the ellipsis is added. For 199 letters, two spaces and 49 more letters, the first 200
// characters end in one space; dropping it leaves 199 letters and the ellipsis.
TEST(CardAnnouncement, LongTextIsCutToTwoHundredCharacters)
{
    struct Row
    {
        const char *name;
        QString message;
        QString spoken;
    };
    // After 198 letters two more characters fit, after 199 only one. With 198, a line separator
    // and a space, the space goes but the separator stays and ends the trimming.
    const QString a198 = QString(198, u'a');
    const QString a199 = QString(199, u'a');
    const QString decomposedE = QStringLiteral("e\u0301"); // one character, two UTF-16 units
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // one character, four UTF-16 units
    // Counting UTF-16 units would break the flag rows: 200 flags are 800 units, and a cut at unit
    // 200 after 199 letters would fall inside a flag.
    const Row rows[] = {
        {"exactly 200 stays whole", QString(200, u'a'), QString(200, u'a')},
        {"201 is cut", QString(201, u'a'), QString(200, u'a') + ellipsis},
        {"250 loses the trailing spaces of the cut", a199 + QStringLiteral("  ") + QString(49, u'y'),
            a199 + ellipsis},
        {"tab and no-break spaces are white space", a198 + QStringLiteral("\t\u00a0") + QString(10, u'y'),
            a198 + ellipsis},
        {"ideographic space is white space", a199 + QStringLiteral("\u3000") + QString(10, u'y'),
            a199 + ellipsis},
        {"a line separator at the cut stays", a198 + QStringLiteral("\u2028 ") + QString(10, u'y'),
            a198 + QStringLiteral("\u2028") + ellipsis},
        {"a carriage return at the cut stays", a198 + QStringLiteral("\r ") + QString(10, u'y'),
            a198 + QStringLiteral("\r") + ellipsis},
        {"combining marks count with their letter", decomposedE.repeated(201),
            decomposedE.repeated(200) + ellipsis},
        {"200 flags are 200 characters", flag.repeated(200), flag.repeated(200)},
        {"a flag is never split", QString(199, u'a') + flag + flag, QString(199, u'a') + flag + ellipsis},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The heading does not use up the limit: a 200-character message stays whole behind "T. ".
        EXPECT_EQ(CardAnnouncement::text(Kind::notice, QStringLiteral("T"), row.message),
            QStringLiteral("T. ") + row.spoken);
    }
    EXPECT_EQ(CardAnnouncement::maxSpokenMessage, 200);
}

// Automation origin is checked before anything that suggests a text, and a reply handle before the
// envelope symbol. Otherwise the symbol decides, and an unrecognised one gives a notice.
TEST(CardAnnouncement, KindFromTheCardFirstMatchWins)
{
    const auto item = [](const QString &symbol) {
        return ActivityItem {.title = QStringLiteral("x"), .symbol = symbol, .duration = 5};
    };
    // Symbol and reply handle both suggest a text here, so only the order makes it automation.
    ActivityItem automationText = item(QStringLiteral("message.fill"));
    automationText.origin = CardOrigin::automation;
    automationText.replyHandle = QStringLiteral("+15550100");
    EXPECT_EQ(CardAnnouncement::kind(automationText), Kind::automation);

    ActivityItem repliableMail = item(QStringLiteral("envelope.fill"));
    repliableMail.replyHandle = QStringLiteral("a@example.org");
    EXPECT_EQ(CardAnnouncement::kind(repliableMail), Kind::text);

    EXPECT_EQ(CardAnnouncement::kind(item(QStringLiteral("message.fill"))), Kind::text);
    EXPECT_EQ(CardAnnouncement::kind(item(QStringLiteral("envelope.fill"))), Kind::email);
    EXPECT_EQ(CardAnnouncement::kind(item(QStringLiteral("key.fill"))), Kind::notice);
    // Symbols are compared with their case, so the capital M is not recognised.
    EXPECT_EQ(CardAnnouncement::kind(item(QStringLiteral("Message.fill"))), Kind::notice);
}

} // namespace
} // namespace brevane
