#include "core/base/graphemes.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

struct GraphemeCase
{
    const char16_t *text;
    qsizetype count;
    qsizetype cut;
    const char16_t *prefix;
};

TEST(Graphemes, CountsWhatAPersonSeesAndNeverSplitsOne)
{
    const GraphemeCase cases[] = {
        {u"", 0, 3, u""},
        {u"abc", 3, 2, u"ab"},
        {u"abc", 3, 5, u"abc"},
        // An emoji outside the BMP is one character, two UTF-16 units.
        {u"a\U0001F600b", 3, 2, u"a\U0001F600"},
        // A flag is two regional indicators, four units, one character.
        {u"\U0001F1E9\U0001F1EAx", 2, 1, u"\U0001F1E9\U0001F1EA"},
        // e + combining acute stays together.
        {u"e\u0301e", 2, 1, u"e\u0301"},
        {u"abc", 3, 0, u""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Graphemes::count(text), c.count) << text.toStdString();
        EXPECT_EQ(Graphemes::prefix(text, c.cut), QString::fromUtf16(c.prefix)) << text.toStdString();
    }
}

} // namespace
} // namespace brevane
