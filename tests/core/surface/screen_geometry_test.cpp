/*
 * Checks how the size of the notch, or of the tab that takes its place, follows from a screen's
 * frame, visible frame, top inset and side areas. Two builders make a typical screen of each kind,
 * and the table varies one input at a time. Bad or missing input has to end in a fixed fallback
 * size, not in a NaN or empty one.
 */
#include "core/surface/screen_geometry.h"
#include "tests/core/surface/rect_expect.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using testing::expectSize;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ScreenGeometry notched(std::optional<double> left, std::optional<double> right)
{
    return {QRectF(0, 0, 1512, 982), QRectF(0, 0, 1512, 950), 32, left, right};
}

// A Linux screen: no notch, the desktop reserving `bar` points at the top.
ScreenGeometry plain(double bar)
{
    // The y axis points up, so a shorter visible frame with the same origin leaves the gap at the
    // top.
    return {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080 - bar), 0, std::nullopt, std::nullopt};
}

TEST(ScreenGeometry, NotchSize)
{
    struct Row
    {
        const char *name;
        ScreenGeometry screen;
        bool notch;
        double width, height;
    };
    // A notch is what the side areas leave free: 1512 - 600 - 676 = 236, or 200 when either is
    // unusable. Without a notch the width is 110 and the height is the bar's, if it is above 1:
    // 1.5 is kept, 1 becomes 24.
    const Row rows[] = {
        {"notch between its side areas", notched(656, 656), true, 200, 32},
        {"notch with wider side areas", notched(600, 676), true, 236, 32},
        {"left area missing", notched(std::nullopt, 656), true, 200, 32},
        {"right area missing", notched(656, std::nullopt), true, 200, 32},
        {"side area not a number", notched(kNaN, 656), true, 200, 32},
        {"24-pt bar", plain(24), false, 110, 24},
        {"32-pt bar", plain(32), false, 110, 32},
        {"1.5-pt bar", plain(1.5), false, 110, 1.5},
        {"hidden bar", plain(0), false, 110, 24},
        {"bar of 1", plain(1), false, 110, 24},
        {"no visible frame reported", {QRectF(0, 0, 1920, 1080), QRectF(), 0}, false, 110, 24},
        {"zero-size screen", {QRectF(), QRectF(), 0}, false, 110, 24},
        {"frame not a number", {QRectF(0, kNaN, 1920, 1080), QRectF(0, 0, 1920, 1056), 0}, false, 110, 24},
        {"infinite frame", {QRectF(0, 0, 1920, kInf), QRectF(0, 0, 1920, 1056), 0}, false, 110, 24},
        {"inset not a number", {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1056), kNaN}, false, 110, 24},
        {"negative inset", {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1056), -3}, false, 110, 24},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hasNotch(row.screen), row.notch);
        expectSize(notchSize(row.screen), row.width, row.height);
    }
}

TEST(ScreenGeometry, MenuBarMeasuredOnAScreenAwayFromTheOrigin)
{
    // A screen above and right of the primary one, its bar 28 pt tall.
    const ScreenGeometry screen {QRectF(1512, 982, 2560, 1440), QRectF(1512, 982, 2560, 1412), 0};
    // The top edges are 982 + 1440 = 2422 and 982 + 1412 = 2394, which leaves 28.
    expectSize(notchSize(screen), 110, 28);
}

} // namespace
} // namespace brevane
