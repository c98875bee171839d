/*
 * Checks where a window of a given width is put: first which screen is chosen, then the point on
 * it. The pointer's screen comes first, then the window's own, then the main one, and without any
 * of them there is no position. Coordinates have y up, so a visible frame's y is its bottom edge.
 */
#include "core/surface/window_placement.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using WindowPlacement::ScreenFrames;

// Primary 1512 x 982 with a 24-pt menu bar and a 60-pt dock; a second screen
// of 1920 x 1080 to its right.
const QList<ScreenFrames> kScreens = {
    {QRectF(0, 0, 1512, 982), QRectF(0, 60, 1512, 898)},
    {QRectF(1512, 0, 1920, 1080), QRectF(1512, 0, 1920, 1056)},
};

TEST(WindowPlacement, PicksTheScreenAndCentresAboveTheBottom)
{
    struct Case
    {
        const char *name;
        QPointF pointer;
        std::optional<qsizetype> windowScreen;
        std::optional<qsizetype> mainScreen;
        double width;
        std::optional<QPointF> expected;
    };
    // The window is centred in the visible frame, 40 above its bottom. On the second screen that
    // is 1512 + (1920 - 600) / 2 = 2172 and 0 + 40; on the primary it is (1512 - 600) / 2 = 456
    // and 60 + 40 = 100, clear of the dock.
    const Case cases[] = {
        {"pointer on the primary", {100, 100}, 1, 1, 600, QPointF(456, 100)},
        {"pointer on the second screen", {2000, 500}, 0, 0, 600, QPointF(2172, 40)},
        {"pointer nowhere: the window's screen", {-50, -50}, 1, 0, 600, QPointF(2172, 40)},
        {"no window screen: the main screen", {-50, -50}, std::nullopt, 0, 600, QPointF(456, 100)},
        {"nothing at all", {-50, -50}, std::nullopt, std::nullopt, 600, std::nullopt},
        {"index out of range counts as none", {-50, -50}, 7, std::nullopt, 600, std::nullopt},
        {"wider than the visible frame: left edges meet", {100, 100}, std::nullopt, std::nullopt, 2000,
            QPointF(0, 100)},
        // Bottom edge excluded, top edge included.
        {"on the bottom edge of the primary", {100, 0}, 1, 1, 600, QPointF(2172, 40)},
        {"on the top edge of the primary", {100, 982}, 1, 1, 600, QPointF(456, 100)},
        // The shared vertical line belongs to the screen on the right.
        {"on the line between the screens", {1512, 500}, 0, 0, 600, QPointF(2172, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = WindowPlacement::origin(kScreens, c.pointer, c.windowScreen, c.mainScreen, c.width);
        // Ends the test on a mismatch, so that the expected point is read below only when there is
        // one.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->x(), c.expected->x());
            EXPECT_DOUBLE_EQ(got->y(), c.expected->y());
        }
    }
}

} // namespace
} // namespace brevane
