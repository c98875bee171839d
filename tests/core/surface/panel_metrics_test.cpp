/*
 * Checks the sizes derived from a screen's width: the panel, the strip around it and the number of
 * tiles its shelf holds, with the stress on rounding, limits and unusable input.
 */
#include "core/surface/panel_metrics.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace PanelMetrics;

TEST(PanelMetrics, PanelWidthFromScreenWidth)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double screen, panel;
    };
    // The width is 22 % of the screen's, rounded and held between 440 and 640. Infinity falls back
    // to the lower bound, while a huge finite width takes the upper one.
    const Row rows[] = {
        {0, 440},
        {-100, 440},
        {inf, 440},
        {-inf, 440},
        {nan, 440},
        {1512, 440}, // 332.64 raised
        {2000, 440},
        {2001, 440}, // 440.22 rounds down
        {2003, 441},
        {2025, 446}, // 445.5 rounds away from zero
        {2075, 457}, // 456.5: away from zero, not to even
        {2560, 563},
        {2909, 640}, // 639.98 rounds up
        {3024, 640}, // 665.28 lowered
        {5120, 640},
        {1e300, 640},
    };
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(panelWidth(row.screen), row.panel) << row.screen;
}

TEST(PanelMetrics, StripIsSixtyWider)
{
    EXPECT_DOUBLE_EQ(stripWidth(440), 500);
    EXPECT_DOUBLE_EQ(stripWidth(563), 623);
}

TEST(PanelMetrics, ShelfCapacityFitsTilesBesideTheChip)
{
    struct Row
    {
        double panel;
        int tiles;
    };
    // There is room for at least one tile, even at zero, negative or non-finite widths. A huge
    // finite width stops at the largest int, because converting an out-of-range double is
    // undefined.
    const Row rows[] = {
        {153, 1},
        {154, 1},
        {232, 2},
        {440, 4},
        {531, 5},
        {600, 6},
        {640, 7},
        {0, 1},
        {-500, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 1},
        {1e300, std::numeric_limits<int>::max()},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shelfCapacity(row.panel), row.tiles) << row.panel;
}

} // namespace
} // namespace brevane
