#include "app/cards/card_presentation.h"
#include "app/surface/card_actions_object.h"
#include "app/surface/emoji_font.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/test_child.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QRawFont>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Pixels of a colour a text in the card's own (grey to white) colours never has.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            count += colour.alpha() > 200 && colour.hsvSaturation() > 120 && colour.value() > 120;
        }
    }
    return count;
}

// Pixels with a hue of their own, however pale (a skin tone is a pale brown): what the text's greys
// and a black-and-white emoji never have.
int tintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int spread = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)})
                - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            count += qAlpha(pixel) > 200 && spread > 40;
        }
    }
    return count;
}

// The columns that hold ink darker or more coloured than the background: how wide the drawing is.
int inkedColumns(const QImage &image)
{
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor colour = QColor::fromRgba(image.pixel(x, y));
            if (colour.alpha() > 100) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// Grabs `item` as it is drawn.
QImage grabbed(QQuickItem *item)
{
    if (item == nullptr)
        return {};
    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (grab.isNull())
        return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    return grab->image().convertToFormat(QImage::Format_ARGB32);
}

// A title in the card's colours, drawn as the card draws it.
QImage drawnTitle(const QString &title)
{
    QmlTestEngine qml;
    CardActionsObject actions;
    const ActivityItem card {
        .title = title, .message = u"Cake in the kitchen"_s, .symbol = u"message.fill"_s};
    QQuickItem *view = qml.load("import QtQuick\nimport Brevane\nCardView {}\n",
        {{u"card"_s, QVariant::fromValue(CardPresentation(card))},
            {u"actions"_s, QVariant::fromValue(&actions)}});
    EXPECT_NE(view, nullptr) << qml.errors().toStdString();
    return grabbed(view ? view->findChild<QQuickItem *>(u"cardTitle"_s) : nullptr);
}

// Emoji in a card are drawn in colour from the colour emoji font, not as boxes or outlines in the
// text's colour.
TEST(CardEmojiTest, EmojiInATitleAreDrawnInColour)
{
    const QImage plain = drawnTitle(u"Party at five"_s);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(colouredPixels(plain), 0) << "the title's own colours are greys";
    const QImage emoji = drawnTitle(u"Party at five \U0001F389\U0001F382"_s);
    ASSERT_FALSE(emoji.isNull());
    EXPECT_GT(colouredPixels(emoji), 40) << "two emoji of the title's height draw in colour";
}

// Emoji the desktop's text font also draws, in black and white (DejaVu Sans has the smileys, the
// heart and many symbols), come from the colour font too once it is installed: in a card's title, and
// in the Quick Controls of Preferences and the panel. A sequence joined by zero-width joiners (a
// family) is one glyph of the colour font, not its members side by side.
TEST(CardEmojiTest, EmojiTheTextFontAlsoHasAreDrawnFromTheColourFont)
{
    if (!QFileInfo::exists(EmojiFont::systemFontPath()))
        GTEST_SKIP() << "the colour emoji font is not installed";
    // The application's font is changed for the whole process: in one of its own.
    if (!isTestChild()) {
        runCurrentTestInAChild(QProcessEnvironment::systemEnvironment(), 120000);
        return;
    }
    const QTemporaryDir cache;
    ASSERT_TRUE(EmojiFont::install(EmojiFont::systemFontPath(), cache.path()));
    const QRawFont copy(cache.filePath(QDir(cache.path()).entryList({u"emoji-*.ttf"_s}).value(0)), 20);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.familyName(), QString::fromLatin1(EmojiFont::kFamily));
    for (const char32_t text : {U' ', U'0', U'#', U'*', U'\u00A9'})
        EXPECT_FALSE(copy.supportsCharacter(text))
            << "U+" << std::hex << unsigned(text) << " is the text font's";
    for (const char32_t emoji : {U'\u2764', U'\U0001F600', U'\u200D', U'\U0001F1E9'})
        EXPECT_TRUE(copy.supportsCharacter(emoji)) << "U+" << std::hex << unsigned(emoji);

    const QImage plain = drawnTitle(u"Party at 10:30 #1"_s);
    EXPECT_EQ(tintedPixels(plain), 0) << "digits and signs stay in the text font's greys";
    for (const QString &emoji : {u"\U0001F600"_s, u"\u2764\uFE0F"_s, u"\U0001F389"_s, u"\U0001F680"_s,
             u"\U0001F44D\U0001F3FD"_s, u"\U0001F355"_s, u"\U0001F1E9\U0001F1EA"_s}) {
        EXPECT_GT(tintedPixels(drawnTitle(emoji)), 20) << emoji.toStdString();
    }
    // Noto's family is drawn in shades of grey; what shows it is one glyph is its width.
    const int one = inkedColumns(drawnTitle(u"\U0001F468"_s));
    const int family = inkedColumns(drawnTitle(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s));
    EXPECT_GT(one, 0);
    EXPECT_LT(family, one * 3 / 2) << "the family is drawn as one glyph, not three people side by side";

    QmlTestEngine qml;
    QQuickItem *label = qml.load("import QtQuick\nimport QtQuick.Controls\nLabel { text: \"\U0001F600\" }\n");
    ASSERT_NE(label, nullptr) << qml.errors().toStdString();
    EXPECT_GT(tintedPixels(grabbed(label)), 20) << "a Quick Controls label of Preferences";
}

} // namespace
} // namespace brevane
