/*
 * Checks how a list of active kinds is arranged beside the notch. ranked removes repeats and
 * orders by priority, placements gives the kinds a side and an index, and wing lists one side's
 * kinds for display. Music alone is the special case: it is split over both sides, while other
 * non-empty sets stay on the left and widen the hover target.
 */
#include "core/surface/live_activity_layout.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace LiveActivityLayout;
using K = LiveActivityKind;
using S = LiveActivitySide;
using Kinds = QList<LiveActivityKind>;

TEST(LiveActivityLayout, RankedDropsRepeatsAndSortsByRank)
{
    EXPECT_EQ(ranked({}), Kinds());
    EXPECT_EQ(ranked({K::music, K::vipWaiting, K::music}), (Kinds {K::vipWaiting, K::music}));
    EXPECT_EQ(ranked({K::music, K::timer, K::meetingSoon, K::vipWaiting, K::timer}),
        (Kinds {K::vipWaiting, K::meetingSoon, K::timer, K::music}));
}

TEST(LiveActivityLayout, PlacementsStackLeadingUnlessMusicIsAlone)
{
    struct Row
    {
        Kinds kinds;
        QList<Placement> placements;
        Kinds leading;
        Kinds trailing;
    };
    // wing returns the leading kinds from the highest index down, so the top-ranked kind, at index
    // 0, ends the list: placements VIP 0, timer 1, music 2 read as music, timer, VIP. The trailing
    // wing stays empty even for music alone, whose placement is still leading 0.
    const Row rows[] = {
        {{}, {}, {}, {}},
        {{K::music}, {{K::music, S::leading, 0}}, {K::music}, {}},
        {{K::music, K::music}, {{K::music, S::leading, 0}}, {K::music}, {}},
        {{K::timer}, {{K::timer, S::leading, 0}}, {K::timer}, {}},
        {{K::timer, K::vipWaiting, K::music},
            {{K::vipWaiting, S::leading, 0}, {K::timer, S::leading, 1}, {K::music, S::leading, 2}},
            {K::music, K::timer, K::vipWaiting}, {}},
        {{K::music, K::meetingSoon, K::timer, K::vipWaiting},
            {{K::vipWaiting, S::leading, 0}, {K::meetingSoon, S::leading, 1}, {K::timer, S::leading, 2},
                {K::music, S::leading, 3}},
            {K::music, K::timer, K::meetingSoon, K::vipWaiting}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "kinds " << row.kinds.size());
        EXPECT_EQ(placements(row.kinds), row.placements);
        EXPECT_EQ(wing(S::leading, row.kinds), row.leading);
        EXPECT_EQ(wing(S::trailing, row.kinds), row.trailing);
    }
}

TEST(LiveActivityLayout, LeftOnlyWidensAndSplitOnlyForMusicAlone)
{
    struct Row
    {
        Kinds kinds;
        bool leftOnly;
        bool split;
    };
    // A repeated music entry still counts as music alone. An empty list is neither left-only nor
    // split.
    const Row rows[] = {
        {{}, false, false},
        {{K::music}, false, true},
        {{K::music, K::music}, false, true},
        {{K::timer}, true, false},
        {{K::music, K::meetingSoon}, true, false},
        {{K::music, K::timer}, true, false},
        {{K::vipWaiting}, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "kinds " << row.kinds.size());
        EXPECT_EQ(leftOnly(row.kinds), row.leftOnly);
        EXPECT_EQ(widensHoverTarget(row.kinds), row.leftOnly);
        EXPECT_EQ(isSplit(row.kinds), row.split);
    }
}

} // namespace
} // namespace brevane
