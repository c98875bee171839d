/*
 * Checks the steps that build an AppleScript for sending a reply through Messages. The reply text
 * passes through escape() and the recipient through cleanHandle(). chooseTarget() then picks a
 * chat or a single person, and script() sets text and target into a tell block. script() inserts
 * the text as it receives it, so escaping has to come first. logLine() reports how the target was
 * chosen.
 */
#include "core/cards/reply_script.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(ReplyScript, EscapeDoublesBackslashesBeforeQuotingQuotes)
{
    // Order matters. For \" the backslash is doubled first, then the quote gets its own, giving
    // \\\". The other way round, the added backslash would be doubled too, leaving \\\\" with a
    // bare quote that ends the AppleScript string early.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("\\\""), QStringLiteral("\\\\\\\"")}, // \" becomes \\\"
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("C:\\tmp"), QStringLiteral("C:\\\\tmp")},
        {QStringLiteral("two\nlines\ttab \u00e9"), QStringLiteral("two\nlines\ttab \u00e9")},
        {QString(), QString()},
    };
    for (const auto &[in, expected] : rows) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(ReplyScript::escape(in), expected);
    }
}

TEST(ReplyScript, CleanHandleKeepsLettersDigitsOfAnyScriptAndFiveMarks)
{
    // The five marks are + - . _ and @. Hyphens therefore stay while spaces and parentheses go, as
    // the first row shows.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("+1 (555) 010-0199"), QStringLiteral("+1555010-0199")},
        {QStringLiteral(" first.last_name-x@mail.example.org "),
            QStringLiteral("first.last_name-x@mail.example.org")},
        // Arabic-Indic digits are digits.
        {QStringLiteral("+\u0669\u0667\u0661 \u0665\u0660"),
            QStringLiteral("+\u0669\u0667\u0661\u0665\u0660")},
        {QStringLiteral("J\u00fcrgen@b\u00fccher.de"), QStringLiteral("J\u00fcrgen@b\u00fccher.de")},
        // A letter outside the BMP is kept whole; an emoji goes whole.
        {QStringLiteral("\U00010400x\U0001F600y"), QStringLiteral("\U00010400xy")},
        // ";" and ":" belong to chat identifiers, not handles; quotes never survive.
        {QStringLiteral("a;b:c\"d\\e"), QStringLiteral("abcde")},
        {QStringLiteral(" ()\n"), QString()},
    };
    for (const auto &[in, expected] : rows) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(ReplyScript::cleanHandle(in), expected);
    }
}

TEST(ReplyScript, CleanHandleDropsLoneSurrogates)
{
    // The two halves are kept apart by "b". Side by side they would form U+10400, a valid letter
    // that is kept.
    const QString broken = QStringLiteral("a") + QChar(0xd801) + QStringLiteral("b") + QChar(0xdc00);
    EXPECT_EQ(ReplyScript::cleanHandle(broken), QStringLiteral("ab"));
}

TEST(ReplyScript, TargetChoice)
{
    const QString handle = QStringLiteral("+15550100");
    // The fallback whenever no usable chat identifier is left.
    const QString person =
        QStringLiteral("buddy \"+15550100\" of (1st service whose service type is iMessage)");
    struct Row
    {
        const char *name;
        std::optional<QString> sendTime;
        std::optional<QString> carried;
        QString target;
        QString logWord;
        QString logLine;
    };
    // The identifier looked up at send time comes first, then the one carried by the card, then
    // the person. The part before the first semicolon becomes "any", so SMS;-;chat77 turns into
    // any;-;chat77. An identifier with nothing left after cleaning falls back to the person, yet
    // the log still says guid, because it records what was supplied and not what was used.
    const Row rows[] = {
        {"nothing known", std::nullopt, std::nullopt, person, QStringLiteral("1:1"),
            QStringLiteral("Brevane reply: target=1:1 sendTimeLookup=none cardCarried=none")},
        {"send-time lookup hit", QStringLiteral("iMessage;+;chat4711"), std::nullopt,
            QStringLiteral("chat id \"any;+;chat4711\""), QStringLiteral("group"),
            QStringLiteral("Brevane reply: target=group sendTimeLookup=hit cardCarried=none")},
        {"send-time lookup wins over carried", QStringLiteral("iMessage;+;chat4711"),
            QStringLiteral("SMS;-;chat77"), QStringLiteral("chat id \"any;+;chat4711\""),
            QStringLiteral("group"),
            QStringLiteral("Brevane reply: target=group sendTimeLookup=hit cardCarried=guid")},
        {"carried identifier", std::nullopt, QStringLiteral("SMS;-;chat77"),
            QStringLiteral("chat id \"any;-;chat77\""), QStringLiteral("group"),
            QStringLiteral("Brevane reply: target=group sendTimeLookup=none cardCarried=guid")},
        {"carried identifier with nothing sanitizing keeps", std::nullopt, QStringLiteral("\"()\" "), person,
            QStringLiteral("1:1"),
            QStringLiteral("Brevane reply: target=1:1 sendTimeLookup=none cardCarried=guid")},
        {"blank carried identifier", std::nullopt, QStringLiteral("  "), person, QStringLiteral("1:1"),
            QStringLiteral("Brevane reply: target=1:1 sendTimeLookup=none cardCarried=guid")},
        {"quotes cannot leave the chat id", QStringLiteral("x;+;a\" to buddy \"b"), std::nullopt,
            QStringLiteral("chat id \"any;+;atobuddyb\""), QStringLiteral("group"),
            QStringLiteral("Brevane reply: target=group sendTimeLookup=hit cardCarried=none")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ReplyScript::Target target = ReplyScript::chooseTarget(handle, row.sendTime, row.carried);
        EXPECT_EQ(target.text, row.target);
        EXPECT_EQ(target.logWord, row.logWord);
        // The expected lines contain neither the handle nor a chat identifier, only where the
        // target came from.
        EXPECT_EQ(ReplyScript::logLine(target, row.sendTime, row.carried), row.logLine);
    }
}

TEST(ReplyScript, ScriptIsThreeLinesWithoutFinalLineFeed)
{
    // The line feed stays raw inside the quoted text, so this script spans four physical lines
    // although it has three statements.
    const QString text = ReplyScript::escape(QStringLiteral("on my \"way\"\nsoon \\o/"));
    const ReplyScript::Target group =
        ReplyScript::chooseTarget(QStringLiteral("x"), QStringLiteral("iMessage;+;c1"), {});
    EXPECT_EQ(ReplyScript::script(text, group),
        QStringLiteral("tell application \"Messages\"\n"
                       "    send \"on my \\\"way\\\"\nsoon \\\\o/\" to chat id \"any;+;c1\"\n"
                       "end tell"));

    // This follows the intended order for a person: clean the handle, then choose the target. This
    // handle has only permitted characters and comes through unchanged.
    const ReplyScript::Target person = ReplyScript::chooseTarget(
        ReplyScript::cleanHandle(QStringLiteral("a@b.c")), std::nullopt, std::nullopt);
    EXPECT_EQ(ReplyScript::script(QStringLiteral("ok"), person),
        QStringLiteral("tell application \"Messages\"\n"
                       "    send \"ok\" to buddy \"a@b.c\" of (1st service whose service type is iMessage)\n"
                       "end tell"));

    // An empty cleaned handle is used as it is; Messages refuses it later.
    const ReplyScript::Target empty = ReplyScript::chooseTarget(QString(), std::nullopt, std::nullopt);
    EXPECT_EQ(empty.text, QStringLiteral("buddy \"\" of (1st service whose service type is iMessage)"));
}

} // namespace
} // namespace brevane
