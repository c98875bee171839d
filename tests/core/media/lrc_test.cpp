/*
 * Checks the parser that turns the text of an LRC lyrics file into timed lines sorted by time. The
 * first test covers what counts as a tag and how text is attached to it, the second which time
 * spellings are refused. The parser keeps no state, so each row is one call and one comparison of
 * the whole list.
 */
#include "core/media/lrc.h"

#include <ostream>

#include <gtest/gtest.h>

namespace brevane {

// GoogleTest finds this printer through the namespace of its argument, so it has to stay in
// brevane beside LyricLine and outside the anonymous namespace. Without it a failed comparison
// would print raw bytes.
void PrintTo(const LyricLine &line, std::ostream *out)
{
    *out << line.time << " " << line.text.toStdString();
}

namespace {

QList<LyricLine> lines(std::initializer_list<std::pair<double, const char *>> entries)
{
    QList<LyricLine> list;
    for (const auto &[time, text] : entries)
        list.append(LyricLine {time, QString::fromUtf8(text)});
    return list;
}

TEST(LrcTest, ParsesTagsIntoSortedEntries)
{
    struct Row
    {
        const char *name;
        const char *text;
        QList<LyricLine> expected;
    };
    // Minutes and seconds add up: 1 * 60 + 2 = 62 and 3 * 60 + 5.5 = 185.5. Several tags before
    // one text give an entry each. Sorting must be stable, since two entries at 10 seconds, a and
    // b, have to keep their order in the text.
    const Row rows[] = {
        {"one tag", "[00:12.34]Hello", lines({{12.34, "Hello"}})},
        {"two tags, one text", "[00:01]Hi[x]\n[00:01][00:02]Hi", lines({{1, "Hi[x]"}, {1, "Hi"}, {2, "Hi"}})},
        {"metadata tags give nothing", "[ar:Band]\n[ti:Song]\n[offset:+200]\n[length:03:20]", {}},
        {"two colons in a row count as one", "[01::02]x", lines({{62, "x"}})},
        {"three-part time is no time", "[01:02:03]x", {}},
        {"time and only blanks: empty text", "[00:12.34] \t ", lines({{12.34, ""}})},
        {"a tag after a space is text", "[00:05] [00:06]x", lines({{5, "[00:06]x"}})},
        {"no closing bracket keeps the bracket", "[00:05]a\n[00:07", lines({{5, "a"}})},
        {"out of order comes out sorted, ties keep text order", "[00:20]c\n[00:10]a\n[00:10]b",
            lines({{10, "a"}, {10, "b"}, {20, "c"}})},
        {"line breaks other than line feed are kept", "[00:01]a\r", lines({{1, "a\r"}})},
        {"minutes carry over", "[3:05.5]late", lines({{185.5, "late"}})},
        {"fraction only", "[0:.5]x", lines({{0.5, "x"}})},
        {"no tags", "just words\n\n", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LRC::parse(QString::fromUtf8(row.text)), row.expected);
    }
}

// The C number reader would take these, and NaN or negative times would break
// the order every lookup relies on.
TEST(LrcTest, TimesAreOnlyDigitsWithAnOptionalFraction)
{
    const char *const tags[] = {"[nan:00]", "[00:nan]", "[inf:00]", "[00:infinity]", "[0x1:00]", "[00:0x10]",
        "[-1:00]", "[00:-5]", "[+1:00]", "[1e2:00]", "[00:1e1]", "[ 1:00]", "[1:00 ]", "[.:00]", "[1:2.3.4]",
        "[\xd9\xa1:00]"};
    for (const char *tag : tags) {
        SCOPED_TRACE(tag);
        // With a valid time the added x would yield one line, so an empty list shows that the tag
        // itself was refused.
        EXPECT_TRUE(LRC::parse(QString::fromUtf8(tag) + QStringLiteral("x")).isEmpty());
    }
}

} // namespace
} // namespace brevane
