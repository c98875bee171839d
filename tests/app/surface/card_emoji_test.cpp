#include "app/cards/card_presentation.h"
#include "app/surface/card_actions_object.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickItemGrabResult>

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
    QQuickItem *text = view ? view->findChild<QQuickItem *>(u"cardTitle"_s) : nullptr;
    if (text == nullptr)
        return {};
    const QSharedPointer<QQuickItemGrabResult> grab = text->grabToImage();
    if (grab.isNull())
        return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    return grab->image().convertToFormat(QImage::Format_ARGB32);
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

} // namespace
} // namespace brevane
