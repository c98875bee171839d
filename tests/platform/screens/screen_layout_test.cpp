/*
 * Checks the arithmetic that turns window-system screens, measured downwards from the top left,
 * into frames measured upwards from the primary screen's bottom left, and the comparison of two
 * such layouts. It is data in, data out, with no display needed: system() makes the input,
 * ScreenLayout::screens() converts it, and ScreenLayout::changes() is fed converted lists.
 */
#include "platform/screens/screen_layout.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The menu bar is cut from the top only: a height of 982 with a bar of 25 leaves 957 available.
ScreenLayout::SystemScreen system(const QString &name, const QRect &geometry, int menuBar, double dpr = 1.0)
{
    return {name, geometry, geometry.adjusted(0, menuBar, 0, 0), dpr, DisplayIdentity {name}};
}

TEST(ScreenLayoutTest, FramesInAppKitCoordinates)
{
    struct Row
    {
        const char *what;
        // The first entry is the primary screen, wherever it lies; the results keep this order.
        QList<ScreenLayout::SystemScreen> system;
        QList<QRectF> frames;
        QList<QRectF> visibleFrames;
    };
    // Each y is the primary's bottom edge minus the screen's own bottom edge, both in the input's
    // downward coordinates. In the second row that is 982 - 1080 = -98; in the third, (1080 + 982)
    // - 1080 = 982. Each x is taken from the primary's left edge, so the last row gives 0 - 1920 =
    // -1920.
    const QList<Row> rows = {
        {"the primary screen alone", {system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 25)},
            {QRectF(0, 0, 1512, 982)}, {QRectF(0, 0, 1512, 957)}},
        {"a taller screen to the right, tops aligned",
            {system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 25),
                system(u"DP-1"_s, QRect(1512, 0, 1920, 1080), 0)},
            {QRectF(0, 0, 1512, 982), QRectF(1512, -98, 1920, 1080)},
            {QRectF(0, 0, 1512, 957), QRectF(1512, -98, 1920, 1080)}},
        {"a screen above the primary",
            {system(u"eDP-1"_s, QRect(0, 1080, 1512, 982), 25),
                system(u"DP-1"_s, QRect(0, 0, 1920, 1080), 30)},
            {QRectF(0, 0, 1512, 982), QRectF(0, 982, 1920, 1080)},
            {QRectF(0, 0, 1512, 957), QRectF(0, 982, 1920, 1050)}},
        {"the primary to the right of another: its bottom left is still the origin",
            {system(u"HDMI-A-1"_s, QRect(1920, 0, 2560, 1440), 24),
                system(u"eDP-1"_s, QRect(0, 0, 1920, 1080), 0)},
            {QRectF(0, 0, 2560, 1440), QRectF(-1920, 360, 1920, 1080)},
            {QRectF(0, 0, 2560, 1416), QRectF(-1920, 360, 1920, 1080)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QList<Screen> screens = ScreenLayout::screens(row.system);
        ASSERT_EQ(screens.size(), row.frames.size());
        for (qsizetype i = 0; i < screens.size(); ++i) {
            EXPECT_EQ(screens[i].name, row.system[i].name);
            EXPECT_EQ(screens[i].geometry.frame, row.frames[i]);
            EXPECT_EQ(screens[i].geometry.visibleFrame, row.visibleFrames[i]);
            EXPECT_FALSE(screens[i].hasNotch());
        }
    }
    EXPECT_TRUE(ScreenLayout::screens({}).isEmpty());
}

TEST(ScreenLayoutTest, NotchTabAndNativeFrame)
{
    const QList<Screen> screens = ScreenLayout::screens({system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 25, 2.0),
        system(u"DP-1"_s, QRect(1512, 0, 1920, 1080), 0)});
    // No notch: a 110-wide tab as tall as the menu bar, or 24 without one.
    EXPECT_EQ(screens[0].notchSize(), QSizeF(110, 25));
    EXPECT_EQ(screens[1].notchSize(), QSizeF(110, 24));
    // Window-system pixels: the top left stays, the size scales.
    EXPECT_EQ(screens[0].nativeFrame, QRectF(0, 0, 3024, 1964));
    // The left edge stays at 1512 although the other screen is now 3024 wide: each size is scaled
    // in place, by its own ratio.
    EXPECT_EQ(screens[1].nativeFrame, QRectF(1512, 0, 1920, 1080));
}

TEST(ScreenLayoutTest, ChangesByName)
{
    const QList<Screen> before = ScreenLayout::screens({system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 25),
        system(u"DP-1"_s, QRect(1512, 0, 1920, 1080), 0), system(u"DP-2"_s, QRect(3432, 0, 1920, 1080), 0)});
    // DP-1 unplugged, HDMI-A-1 plugged in, the menu bar of eDP-1 grew.
    const QList<Screen> after = ScreenLayout::screens(
        {system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 30), system(u"HDMI-A-1"_s, QRect(1512, 0, 1920, 1080), 0),
            system(u"DP-2"_s, QRect(3432, 0, 1920, 1080), 0)});
    // The lists are added, removed and changed names. DP-2 is in both layouts with the same frame
    // and so in none of them.
    EXPECT_EQ(ScreenLayout::changes(before, after),
        (ScreenLayout::Changes {{u"HDMI-A-1"_s}, {u"DP-1"_s}, {u"eDP-1"_s}}));
    EXPECT_EQ(ScreenLayout::changes(after, after), ScreenLayout::Changes {});

    // A new primary moves every other frame: each of those screens changed.
    const QList<Screen> swapped = ScreenLayout::screens({system(u"DP-1"_s, QRect(1512, 0, 1920, 1080), 0),
        system(u"eDP-1"_s, QRect(0, 0, 1512, 982), 25), system(u"DP-2"_s, QRect(3432, 0, 1920, 1080), 0)});
    // Counted from DP-1, eDP-1 moves to (-1512, 98) and DP-2 to (1920, 0). Nothing was plugged in
    // or out, so only the third list is filled.
    EXPECT_EQ(ScreenLayout::changes(before, swapped),
        (ScreenLayout::Changes {{}, {}, {u"DP-1"_s, u"eDP-1"_s, u"DP-2"_s}}));
}

} // namespace
} // namespace brevane
