/*
 * Checks how much of each screen's top is taken by panels, judged from per-monitor work areas,
 * struts or one overall work area, and how a screen is then cut down to what lies below. The first
 * test works in root window coordinates with y down, the second in coordinates with y up. Its
 * result feeds notchSize(), which must not count the same bar twice.
 */
#include "core/surface/screen_geometry.h"
#include "core/surface/top_strip.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using TopStrip::Reserved;
using TopStrip::Strut;

// Two screens side by side, the right one a little lower, and a third below the left one.
const QRectF kLeft(0, 0, 1512, 982);
// Its top edge at 100 tells a strut's height from the root's top apart from the part that reaches
// into this screen.
const QRectF kRight(1512, 100, 1920, 1080);
const QRectF kBelow(0, 982, 1512, 982);

TEST(TopStripTest, InsetOfEachScreenFromWhatTheWindowManagerTells)
{
    struct Case
    {
        const char *what;
        Reserved reserved;
        double left;
        double right;
        double below;
    };
    // A strut holds its height from the root's top edge and its first and last column, so 130
    // takes 130 - 0 from the left screen and 130 - 100 = 30 from the right. One of 1010 leaves
    // 1010 - 982 = 28 on the lower screen, but counts for nothing on the left one, which it covers
    // whole. The overall work area is used only when no window reserves space and no monitor has
    // an area of its own.
    const Case cases[] = {
        {"nothing told", {}, 0, 0, 0},
        {"a panel over the left screen's top only",
            {.windowsReserve = true, .topStruts = {Strut {32, 0, 1511}}}, 32, 0, 0},
        {"a panel over both screens' tops, measured from the root's top edge",
            {.windowsReserve = true, .topStruts = {Strut {130, 0, 3431}}}, 130, 30, 0},
        {"a panel at the top of the lower screen",
            {.windowsReserve = true, .topStruts = {Strut {1010, 0, 1511}}}, 0, 0, 28},
        {"the taller of two panels on one screen",
            {.windowsReserve = true, .topStruts = {Strut {24, 0, 700}, Strut {40, 800, 1511}}}, 40, 0, 0},
        {"a strut of the old form spans every column",
            {.windowsReserve = true, .topStruts = {Strut {28, 0, std::numeric_limits<int>::max()}}}, 28, 0,
            0},
        {"only a dock at the bottom: the struts explain the work area",
            {.windowsReserve = true, .workArea = QRectF(0, 0, 3432, 1900)}, 0, 0, 0},
        {"the work area alone cuts every screen it reaches into", {.workArea = QRectF(0, 32, 3432, 1900)}, 32,
            0, 0},
        {"per-monitor work areas decide over struts",
            {.monitorWorkAreas = {QRectF(0, 32, 1512, 950), QRectF(1512, 100, 1920, 1080),
                 QRectF(0, 982, 1512, 982)},
                .windowsReserve = true,
                .topStruts = {Strut {64, 0, 3431}},
                .workArea = QRectF(0, 64, 3432, 1900)},
            32, 0, 0},
        {"a strip of half the screen is no bar",
            {.windowsReserve = true, .topStruts = {Strut {491, 0, 1511}}}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TopStrip::inset(kLeft, c.reserved), c.left);
        EXPECT_EQ(TopStrip::inset(kRight, c.reserved), c.right);
        EXPECT_EQ(TopStrip::inset(kBelow, c.reserved), c.below);
    }
}

TEST(TopStripTest, TheNotchMeasuresTheScreenFromBelowTheStrip)
{
    // AppKit coordinates: y up, the frame's top edge is its maxY. A 32-point bar, which the visible
    // frame already leaves out.
    const ScreenGeometry screen {.frame = QRectF(0, 0, 1512, 982), .visibleFrame = QRectF(0, 0, 1512, 950)};
    // Only the frame's height shrinks, 982 - 32 = 950; the origin stays, as y points up. Both top
    // edges then meet at 950, so no bar is left to measure and the height falls back to 24.
    const ScreenGeometry below = belowTopStrip(screen, 32);
    EXPECT_EQ(below.frame, QRectF(0, 0, 1512, 950));
    EXPECT_EQ(below.visibleFrame, QRectF(0, 0, 1512, 950));
    // The bar is not a menu bar: the tab takes its own height from there.
    EXPECT_EQ(notchSize(screen), QSizeF(110, 32));
    EXPECT_EQ(notchSize(below), QSizeF(110, 24));

    // A strip of zero, negative, NaN or the screen's full height leaves the screen unchanged.
    for (const double none : {0.0, -5.0, 982.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(belowTopStrip(screen, none), screen) << none;
}

} // namespace
} // namespace brevane
