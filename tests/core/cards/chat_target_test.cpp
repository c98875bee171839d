/*
 * Covers the chat identifiers used to address a reply. One pair of functions rewrites a stored
 * identifier or a room name into the "any;" form, replyGUID chooses between two candidates,
 * isGroup tells group chats apart, and sanitized strips characters. Each is tested alone, so
 * nothing here fixes an order of calls between them.
 */
#include "core/cards/chat_target.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The text is trimmed first, and blank input gives no identifier. Then whatever stands before the
// first ";" becomes "any", even if it is empty, so ";" turns into "any;". Without a ";" the
// trimmed text is returned as it is.
TEST(ChatTarget, AppleScriptGUID)
{
    const std::pair<QString, std::optional<QString>> rows[] = {
        {QStringLiteral("iMessage;+;chat4711"), QStringLiteral("any;+;chat4711")},
        {QStringLiteral("SMS;-;+15550100"), QStringLiteral("any;-;+15550100")},
        {QStringLiteral("  chat4711 \n"), QStringLiteral("chat4711")},
        {QStringLiteral(" iMessage;+;chat1\t"), QStringLiteral("any;+;chat1")},
        // Only the part before the first ";" is the service.
        {QStringLiteral("a;b;c;d"), QStringLiteral("any;b;c;d")},
        {QStringLiteral(";+;x"), QStringLiteral("any;+;x")},
        {QStringLiteral(";"), QStringLiteral("any;")},
        {QString(), std::nullopt},
        {QStringLiteral(" \n\t\u2028 "), std::nullopt},
    };
    for (const auto &[stored, expected] : rows) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(ChatTarget::appleScriptGUID(stored), expected);
    }
}

// A room name has no service part, so the whole "any;+;" prefix is put in front of the trimmed
// name.
TEST(ChatTarget, AppleScriptGUIDFromRoomName)
{
    EXPECT_EQ(
        ChatTarget::appleScriptGUIDFromRoomName(QStringLiteral(" chat99 ")), QStringLiteral("any;+;chat99"));
    EXPECT_EQ(ChatTarget::appleScriptGUIDFromRoomName(std::nullopt), std::nullopt);
    EXPECT_EQ(ChatTarget::appleScriptGUIDFromRoomName(QString()), std::nullopt);
    EXPECT_EQ(ChatTarget::appleScriptGUIDFromRoomName(QStringLiteral(" \n ")), std::nullopt);
}

TEST(ChatTarget, ReplyGUIDPrefersAPresentNonEmptySendTimeIdentifier)
{
    const QString sendTime = QStringLiteral("iMessage;+;now");
    const QString carried = QStringLiteral("iMessage;+;then");
    EXPECT_EQ(ChatTarget::replyGUID(sendTime, carried), sendTime);
    EXPECT_EQ(ChatTarget::replyGUID(QString(), carried), carried);
    EXPECT_EQ(ChatTarget::replyGUID(std::nullopt, carried), carried);
    EXPECT_EQ(ChatTarget::replyGUID(sendTime, std::nullopt), sendTime);
    // Two empty candidates give std::nullopt, not an empty string.
    EXPECT_EQ(ChatTarget::replyGUID(QString(), QString()), std::nullopt);
    EXPECT_EQ(ChatTarget::replyGUID(std::nullopt, std::nullopt), std::nullopt);
    // Not empty is not the same as not blank: a blank one is still chosen.
    EXPECT_EQ(ChatTarget::replyGUID(QStringLiteral(" "), carried), QStringLiteral(" "));
}

// Either sign is enough: a count above one, or ";+;" in the identifier whatever the count. The
// last row lacks the second ";" and so does not match.
TEST(ChatTarget, IsGroup)
{
    EXPECT_TRUE(ChatTarget::isGroup(QStringLiteral("iMessage;-;+15550100"), 2));
    EXPECT_TRUE(ChatTarget::isGroup(QStringLiteral("iMessage;+;chat1"), 1));
    EXPECT_TRUE(ChatTarget::isGroup(QStringLiteral("iMessage;+;chat1"), 0));
    EXPECT_FALSE(ChatTarget::isGroup(QStringLiteral("iMessage;-;+15550100"), 1));
    EXPECT_FALSE(ChatTarget::isGroup(QStringLiteral("iMessage;+chat1"), 0));
}

// Letters and digits of any script stay, along with the marks ; + - . _ @ and :. Everything else
// is dropped without a replacement, spaces and quotes included, so the result can be empty.
// Characters outside the 16-bit range are judged whole: the mathematical letter stays and the
// emoji goes.
TEST(ChatTarget, SanitizedKeepsLettersDigitsAndSevenMarks)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("any;+;chat4711"), QStringLiteral("any;+;chat4711")},
        {QStringLiteral("any;-;a.b_c@d:e+f"), QStringLiteral("any;-;a.b_c@d:e+f")},
        {QStringLiteral("any;+;chat\" & do shell script \"x"), QStringLiteral("any;+;chatdoshellscriptx")},
        {QStringLiteral("any;+;\u0645\u062d\u0627\u062f\u062b\u0629\u0661\u0662"),
            QStringLiteral("any;+;\u0645\u062d\u0627\u062f\u062b\u0629\u0661\u0662")},
        {QStringLiteral("\U0001D400x\U0001F600"), QStringLiteral("\U0001D400x")},
        {QStringLiteral("\"\\ \n()"), QString()},
    };
    for (const auto &[in, expected] : rows) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(ChatTarget::sanitized(in), expected);
    }
}

} // namespace
} // namespace brevane
