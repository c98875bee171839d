/*
 * Checks the sizes of the live-activity pill, from a single part up to the whole frame. The height
 * gives the icon size, groups pairs a lead and a trail part for a kind, and the part, group and
 * side widths add up to the wing width. geometry then combines the wing with the notch gap into
 * frame, shape and reported widths. Music alone differs, because its two parts sit on opposite
 * sides.
 */
#include "core/surface/live_activity_pill_layout.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace LiveActivityPillLayout;
using K = LiveActivityKind;
using R = Part::Role;

TEST(LiveActivityPillLayout, IconSizeHeldWithinSixteenAndTwentyFour)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double height, size;
    };
    // The icon is 8 smaller than the height, then clamped: 30 gives 22, while 20 would give 12 and
    // is raised to 16. NaN takes the lower bound.
    const Row rows[] = {{20, 16}, {30, 22}, {32, 24}, {40, 24}, {0, 16}, {-5, 16}, {inf, 24},
        {std::numeric_limits<double>::quiet_NaN(), 16}};
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(iconSize(row.height), row.size) << row.height;
}

TEST(LiveActivityPillLayout, GroupsPairEachKindExceptMusicAlone)
{
    EXPECT_EQ(groups({}), Groups());
    // Lead and trail land in separate groups on either side, so neither group has inner spacing.
    EXPECT_EQ(groups({K::music}), (Groups {{Group {{R::lead, K::music}}}, {Group {{R::trail, K::music}}}}));
    EXPECT_EQ(groups({K::music, K::vipWaiting}),
        (Groups {{Group {{R::lead, K::music}, {R::trail, K::music}},
                     Group {{R::lead, K::vipWaiting}, {R::trail, K::vipWaiting}}},
            {}}));
}

TEST(LiveActivityPillLayout, GeometryOfTheWings)
{
    struct Row
    {
        const char *name;
        QList<K> kinds;
        double height, gap;
        Geometry geometry;
    };
    // The wing gains 18 before the gap is added: for VIP and music 98 + 18 = 116, so the frame is
    // 2 × 116 + 8 = 240, the shape 116 + 8 = 124 and the reported width 116 + 8 / 2 = 120. A NaN
    // gap counts as 0.
    const Row rows[] = {
        // 24 + 24 + 6 = 54 wide; frame 2 × 72 + 180; shape 72 + 180; reported 72 + 90.
        {"one VIP", {K::vipWaiting}, 32, 180, {24, 54, 324, 252, 162}},
        // Split music: the wider side is the 22-pt picture; the shape spans the frame.
        {"music alone", {K::music}, 30, 180, {22, 22, 260, 260, 130}},
        // Music alone at s = 16 is held to its 18-pt equalizer.
        {"music alone, small", {K::music}, 20, 8, {16, 18, 80, 80, 40}},
        // (16+18+6) + 12 + (16+24+6) = 98.
        {"VIP and music", {K::vipWaiting, K::music}, 24, 8, {16, 98, 240, 124, 120}},
        // (24+42+6) + (24+48+6) + (24+18+6) + 2 × 12 = 222.
        {"meeting, timer and music", {K::music, K::timer, K::meetingSoon}, 32, 200, {24, 222, 680, 440, 340}},
        {"gap not finite", {K::vipWaiting}, 32, std::numeric_limits<double>::quiet_NaN(),
            {24, 54, 144, 72, 72}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Geometry g = geometry(row.kinds, row.height, row.gap);
        EXPECT_DOUBLE_EQ(g.iconSize, row.geometry.iconSize);
        EXPECT_DOUBLE_EQ(g.wingWidth, row.geometry.wingWidth);
        EXPECT_DOUBLE_EQ(g.frameWidth, row.geometry.frameWidth);
        EXPECT_DOUBLE_EQ(g.shapeWidth, row.geometry.shapeWidth);
        EXPECT_DOUBLE_EQ(g.reportedWidth, row.geometry.reportedWidth);
    }
}

TEST(LiveActivityPillLayout, TrailWidthsPerKind)
{
    // Trail widths are fixed per kind; the lead part is what follows the icon size.
    EXPECT_DOUBLE_EQ(partWidth({R::trail, K::vipWaiting}, 20), 24);
    EXPECT_DOUBLE_EQ(partWidth({R::trail, K::meetingSoon}, 20), 42);
    EXPECT_DOUBLE_EQ(partWidth({R::trail, K::timer}, 20), 48);
    EXPECT_DOUBLE_EQ(partWidth({R::trail, K::music}, 20), 18);
    for (K kind : kAllLiveActivityKinds)
        EXPECT_DOUBLE_EQ(partWidth({R::lead, kind}, 20), 20);
    EXPECT_DOUBLE_EQ(groupWidth({}, 20), 0);
    EXPECT_DOUBLE_EQ(sideWidth({}, 20), 0);
}

} // namespace
} // namespace brevane
