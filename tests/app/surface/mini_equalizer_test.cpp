/*
 * Checks the four-bar equalizer at rest and in motion, reading each bar's size, place and opacity
 * from the loaded QML item. Bar levels are set by hand, so the expected heights do not depend on
 * the animation's timing.
 */
#include "tests/app/surface/notch_view_rig.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A maximum of 19.2 leaves 16.2 of travel above the resting height of 3.
constexpr char kEqualizer[] = "import QtQuick\nimport Brevane\nMiniEqualizer { maxHeight: 19.2 }\n";

TEST(MiniEqualizerTest, RestsAsFourDimDots)
{
    NotchViewRig rig;
    QQuickItem *eq = rig.load(kEqualizer);
    ASSERT_NE(eq, nullptr) << rig.errors.toStdString();
    EXPECT_EQ(eq->implicitWidth(), 18);
    EXPECT_EQ(eq->implicitHeight(), 19.2);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QQuickItem *bar = child(eq, QByteArray("bar" + QByteArray::number(i)).constData());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->width(), 3);
        EXPECT_EQ(bar->height(), 3);
        // Centred on the middle line, 5 points apart from centre to centre.
        EXPECT_DOUBLE_EQ(bar->y() + bar->height() / 2, 9.6);
        // The last bar is centred at 1.5 + 15 = 16.5 and ends at 18, the implicit width checked
        // above.
        EXPECT_DOUBLE_EQ(bar->x() + bar->width() / 2, 1.5 + 5 * i);
        EXPECT_NEAR(bar->property("color").value<QColor>().alphaF(), 0.45, 0.01);
    }
}

TEST(MiniEqualizerTest, AnimatesOnlyWhilePlayingInAWindow)
{
    NotchViewRig rig;
    QQuickItem *eq = rig.load(kEqualizer);
    ASSERT_NE(eq, nullptr) << rig.errors.toStdString();
    QQuickWindow *window = eq->window();
    // Taking the item out of the window first shows that playing alone does not start the
    // animation. The window pointer is fetched beforehand because the item has none afterwards.
    eq->setParentItem(nullptr);
    eq->setProperty("playing", true);
    EXPECT_FALSE(eq->property("animating").toBool()) << "not in a window yet";
    eq->setParentItem(window->contentItem());
    EXPECT_TRUE(eq->property("animating").toBool());
    // Bar 1 travels between 3 + 16.2 × 0.3 and 3 + 16.2 × 1.0.
    QQuickItem *bar = child(eq, "bar1");
    bar->setProperty("level", 1.0);
    EXPECT_DOUBLE_EQ(bar->height(), 3 + 16.2 * 1.0);
    EXPECT_NEAR(bar->property("color").value<QColor>().alphaF(), 1.0, 0.01);
    bar->setProperty("level", 0.3);
    EXPECT_DOUBLE_EQ(bar->height(), 3 + 16.2 * 0.3);
    // Opacity rises with the level from 0.45 to 1: 0.45 + 0.55 × 0.3 = 0.615.
    EXPECT_NEAR(bar->property("color").value<QColor>().alphaF(), 0.615, 0.01);
    eq->setProperty("playing", false);
    EXPECT_FALSE(eq->property("animating").toBool());
}

} // namespace
} // namespace brevane
