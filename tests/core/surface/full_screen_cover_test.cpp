/*
 * Checks when a window counts as covering a whole display, and how a screen frame is turned into
 * window-list coordinates. isCovered takes the display, a list of windows and our own process ID;
 * one covering window is enough. Windows are written as layer, bounds, owner PID and opacity.
 * quartzRect flips y against the primary screen's height, because frames have y growing upwards
 * while window-list bounds have it growing downwards.
 */
#include "core/surface/full_screen_cover.h"
#include "tests/core/surface/rect_expect.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace FullScreenCover;
using testing::expectRect;

constexpr qint32 kOwnPID = 4242;
constexpr qint32 kOtherPID = 77;
// A 1920 × 1080 display right of the primary one, in window-list coordinates.
const QRectF kDisplay(1512, 0, 1920, 1080);

TEST(FullScreenCover, WhichWindowsCoverADisplay)
{
    struct Row
    {
        const char *name;
        Window window;
        bool covers;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An edge may fall 1 pt short but not 2: a left edge at 1513 still covers the display that
    // starts at 1512, one at 1514 does not. Opacity has to be above zero, so 0.01 counts while 0
    // and NaN do not.
    const Row rows[] = {
        {"exactly the display", {0, kDisplay, kOtherPID, 1}, true},
        {"1 pt short on every side", {0, kDisplay.adjusted(1, 1, -1, -1), kOtherPID, 1}, true},
        {"2 pt short on the left", {0, kDisplay.adjusted(2, 0, 0, 0), kOtherPID, 1}, false},
        {"2 pt short at the top", {0, kDisplay.adjusted(0, 2, 0, 0), kOtherPID, 1}, false},
        {"2 pt short on the right", {0, kDisplay.adjusted(0, 0, -2, 0), kOtherPID, 1}, false},
        {"2 pt short at the bottom", {0, kDisplay.adjusted(0, 0, 0, -2), kOtherPID, 1}, false},
        {"larger", {0, kDisplay.adjusted(-50, -50, 50, 50), kOtherPID, 1}, true},
        {"nearly transparent", {0, kDisplay, kOtherPID, 0.01}, true},
        {"own window", {0, kDisplay, kOwnPID, 1}, false},
        {"transparent", {0, kDisplay, kOtherPID, 0}, false},
        {"alpha not a number", {0, kDisplay, kOtherPID, nan}, false},
        {"menu-bar layer", {24, kDisplay, kOtherPID, 1}, false},
        {"Dock layer", {20, kDisplay, kOtherPID, 1}, false},
        {"overlay layer", {101, kDisplay, kOtherPID, 1}, false},
        {"bounds not a number", {0, QRectF(nan, 0, 1920, 1080), kOtherPID, 1}, false},
        {"another display", {0, QRectF(0, 0, 1512, 982), kOtherPID, 1}, false},
    };
    // The window goes in as a list of one, so the answer depends on this row alone.
    for (const Row &row : rows)
        EXPECT_EQ(isCovered(kDisplay, {row.window}, kOwnPID), row.covers) << row.name;
}

TEST(FullScreenCover, AnyCoveringWindowInTheListCounts)
{
    EXPECT_FALSE(isCovered(kDisplay, {}, kOwnPID));
    const QList<Window> windows = {
        {0, kDisplay, kOwnPID, 1},
        {0, QRectF(1600, 100, 800, 600), kOtherPID, 1},
        {0, kDisplay, kOtherPID, 1},
    };
    EXPECT_TRUE(isCovered(kDisplay, windows, kOwnPID));
    // Without the third window there remain our own and an 800 × 600 one, and neither covers.
    EXPECT_FALSE(isCovered(kDisplay, windows.mid(0, 2), kOwnPID));
    EXPECT_FALSE(
        isCovered(QRectF(0, std::numeric_limits<double>::quiet_NaN(), 1920, 1080), windows, kOwnPID));
}

TEST(FullScreenCover, QuartzRectFlipsAgainstThePrimaryHeight)
{
    // The primary screen stays where it is.
    expectRect(quartzRect(QRectF(0, 0, 1512, 982), 982), 0, 0, 1512, 982);
    // A screen above the primary one gets a negative y.
    expectRect(quartzRect(QRectF(0, 982, 2560, 1440), 982), 0, -1440, 2560, 1440);
    // A screen to the right, its bottom 100 pt below the primary's bottom.
    expectRect(quartzRect(QRectF(1512, -100, 1920, 1080), 982), 1512, 2, 1920, 1080);
    // Flipping twice gives the frame back.
    const QRectF frame(1512, -100, 1920, 1080);
    // The first flip gives y = 982 + 100 − 1080 = 2, the second 982 − 2 − 1080 = −100.
    EXPECT_EQ(quartzRect(quartzRect(frame, 982), 982), frame);
    // A frame of negative height is read in its standard form.
    expectRect(quartzRect(QRectF(0, 982, 1512, -982), 982), 0, 0, 1512, 982);
}

} // namespace
} // namespace brevane
