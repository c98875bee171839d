#include "core/base/log_escape.h"

#include <string_view>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace std::string_view_literals;

TEST(LogEscape, WritesEveryCharacterThatCouldForgeOrHideALineAsAnEscape)
{
    const struct
    {
        std::u16string_view text;
        std::u16string_view logged;
    } cases[] = {
        {u"", u""},
        {u"Stop", u"Stop"},
        // Printable text of any script, emoji and marks stays as it is.
        {u"caf\u00E9 \u0430\u0440\u0440 \U0001F600 e\u0301",
            u"caf\u00E9 \u0430\u0440\u0440 \U0001F600 e\u0301"},
        // A forged second line, and a terminal escape that would clear it from view.
        {u"Stop\nBrevane post server listening\r", u"Stop\\nBrevane post server listening\\r"},
        {u"a\u001B[2Kb\u0007", u"a\\x1B[2Kb\\x07"},
        // The "sv" keeps the NUL inside the literal.
        {u"\t\u0000\u007F"sv, u"\\t\\x00\\x7F"sv},
        // C1 controls, among them NEL (a line break to some readers) and the 8-bit CSI.
        {u"\u0085\u009B", u"\\x85\\x9B"},
        // Line and paragraph separators; a right-to-left override and an isolate that reorder the rest.
        {u"x\u2028y\u2029z", u"x\\u2028y\\u2029z"},
        {u"\u202Eevil\u2066\u2069", u"\\u202Eevil\\u2066\\u2069"},
        // A backslash is doubled, so that the text "\n" reads differently from an escaped line feed.
        {u"C:\\n", u"C:\\\\n"},
    };
    for (const auto &c : cases) {
        const QString text = QStringView(c.text).toString();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(LogEscape::escaped(text), QStringView(c.logged).toString());
    }
}

TEST(LogEscape, BoundsAnOutsideTextOfAnyLength)
{
    struct Row
    {
        const char *name;
        QString text;
        qsizetype max;
        QString expected;
    };
    const Row rows[] = {
        {"short enough", QStringLiteral("standin1"), 64, QStringLiteral("standin1")},
        {"a megabyte of id", QString(1 << 20, u'a'), 8, QStringLiteral("aaaaaaaa…")},
        {"an emoji is never split", QStringLiteral("ab\U0001F44D\U0001F3FDcd"), 3,
            QStringLiteral("ab\U0001F44D\U0001F3FD…")},
        {"escaped as well", QStringLiteral("a\nb"), 64, QStringLiteral("a\\nb")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LogEscape::bounded(row.text, row.max), row.expected);
    }
}

} // namespace
} // namespace brevane
