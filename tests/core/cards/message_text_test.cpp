#include "core/cards/message_text.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype kMax = MessageText::maxBytes;

TEST(MessageText, TextsPastTheBoundAreCutBeforeAWholeCharacterAndMarked)
{
    const QString family = u"👨‍👩‍👧"_s; // one character of five code points, 18 bytes
    const struct
    {
        const char *name;
        QByteArray utf8;
        QString expected;
    } rows[] = {
        {"empty", {}, {}},
        {"short, with a malformed byte", "ok \xff", u"ok \uFFFD"_s},
        {"exactly the bound", QByteArray(kMax, 'a'), QString(kMax, u'a')},
        // The last whole character before the bound may lack what followed it, so it goes too.
        {"one byte past", QByteArray(kMax + 1, 'a'), QString(kMax - 1, u'a') + u"…"_s},
        {"a two-byte letter across the bound", QByteArray(kMax - 1, 'a') + "é" + "tail",
            QString(kMax - 2, u'a') + u"…"_s},
        {"a letter whose accent lies past the bound", QByteArray(kMax - 2, 'a') + "e\xcc\x81" + "tail",
            QString(kMax - 2, u'a') + u"…"_s},
        {"a family emoji across the bound", QByteArray(kMax - 10, 'a') + family.toUtf8() + "tail",
            QString(kMax - 10, u'a') + u"…"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageText::fromUtf8(row.utf8), row.expected);
        const QString decoded = QString::fromUtf8(row.utf8);
        EXPECT_EQ(MessageText::bounded(decoded), row.utf8.size() > kMax ? row.expected : decoded);
    }
    // A long text is read only up to the bound, whatever follows.
    const QString huge(8 * kMax, u'日');
    EXPECT_EQ(MessageText::bounded(huge), QString(kMax / 3 - 1, u'日') + u"…"_s);
    EXPECT_LE(MessageText::bounded(huge).toUtf8().size(), kMax + 3);
}

} // namespace
} // namespace brevane
