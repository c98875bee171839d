/*
 * Tests the two steps from a chat service's raw answer to short reply suggestions. replyText takes
 * the text out of the JSON or gives nullopt, and suggestions cuts such a text into cleaned lines.
 * Both are called with plain values, so no network is needed and the tests can run in any order.
 */
#include "core/messages/ai_reply_parser.h"

#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

TEST(AIReplyParserTest, ReplyTextIsTheFirstChoicesMessageContentOnly)
{
    struct Row
    {
        const char *name;
        QByteArray data;
        std::optional<QString> text;
    };
    // nullopt means the answer has the wrong shape, while an empty content string is a valid text,
    // so a caller can tell the two apart. Later choices are checked as well: a stray 3 in second
    // place voids the answer although the first choice is good.
    const Row rows[] = {
        {"usual answer", R"({"choices":[{"message":{"role":"assistant","content":"a\nb"}}]})", "a\nb"},
        {"only the first choice",
            R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})", "one"},
        {"empty content is still a text", R"({"choices":[{"message":{"content":""}}]})", ""},
        {"no data", "", std::nullopt},
        {"not JSON", "<html>Bad gateway</html>", std::nullopt},
        {"top level array", R"([{"choices":[]}])", std::nullopt},
        {"error object", R"({"error":{"message":"invalid api key"}})", std::nullopt},
        {"empty choices", R"({"choices":[]})", std::nullopt},
        {"choices not an array", R"({"choices":{"message":{"content":"x"}}})", std::nullopt},
        {"a choice that is not an object", R"({"choices":[{"message":{"content":"x"}},3]})", std::nullopt},
        {"message not an object", R"({"choices":[{"message":"x"}]})", std::nullopt},
        {"content not a string", R"({"choices":[{"message":{"content":["x"]}}]})", std::nullopt},
        {"content null", R"({"choices":[{"message":{"content":null}}]})", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AIReplyParser::replyText(row.data), row.text);
    }
}

TEST(AIReplyParserTest, SuggestionsAreCleanedLinesAtMostThree)
{
    struct Row
    {
        const char *name;
        QString content;
        QStringList lines;
    };
    // Markers come off the front, lines left empty are dropped, and the limit of three applies to
    // what remains, so blank lines and a bare "1." use up no place. Single and double quotes are
    // treated differently: * 'Yes!' loses its opening quote but keeps the closing one, while one
    // closing double quote is removed. Digits count as a list number only when they are ASCII.
    const Row rows[] = {
        {"numbered lines", "1. Sure, see you then\n2. Can't today\n3. What time?",
            {"Sure, see you then", "Can't today", "What time?"}},
        {"five lines keep the first three non-empty", "\n\nA\n\nB\nC\nD\nE", {"A", "B", "C"}},
        {"dash and quoted reply", "- \"On my way\"", {"On my way"}},
        {"bullets, parentheses and single quotes", "* 'Yes!'\n1) No\n-- Maybe", {"Yes!'", "No", "Maybe"}},
        {"only markers are dropped", "1.\n--\n\"\"\n42.\nReal one", {"Real one"}},
        {"markers inside a line stay", "Meet at 5. Ok?", {"Meet at 5. Ok?"}},
        {"only one closing quote goes", "He said \"hi\"\"", {"He said \"hi\""}},
        {"closing curly quote is no double quote", "\u201cSure\u201d", {"\u201cSure\u201d"}},
        {"spaces and tabs trimmed", " \t Fine by me\t ", {"Fine by me"}},
        {"every line break kind",
            QString("a\rb\r\nc") + QChar(0x0B) + "d" + QChar(0x0C) + "e" + QChar(0x85) + "f" + QChar(0x2028)
                + "g" + QChar(0x2029) + "h",
            {"a", "b", "c"}},
        {"wide space after a number", QString("1.") + QChar(0x3000) + "Later", {"Later"}},
        {"non-ASCII digits are kept", QString::fromUtf8("\u0661. \u0645\u0631\u062d\u0628\u0627"),
            {QString::fromUtf8("\u0661. \u0645\u0631\u062d\u0628\u0627")}},
        {"empty content", "", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AIReplyParser::suggestions(row.content), row.lines);
    }
}

TEST(AIReplyParserTest, EachLineBreakKindSplitsOnItsOwn)
{
    // The mixed row in the table above is cut at three lines, so the breaks that follow its d go
    // unproved there. Here each break stands alone between x and y.
    for (const QChar breakChar :
        {QChar(0x0A), QChar(0x0B), QChar(0x0C), QChar(0x0D), QChar(0x85), QChar(0x2028), QChar(0x2029)}) {
        SCOPED_TRACE(int(breakChar.unicode()));
        // The parentheses keep the macro from reading the comma inside the braces as an argument
        // separator.
        EXPECT_EQ(AIReplyParser::suggestions(QString("x") + breakChar + "y"), (QStringList {"x", "y"}));
    }
}

} // namespace
} // namespace brevane
