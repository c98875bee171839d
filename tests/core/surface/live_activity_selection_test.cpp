/*
 * Checks which live activities are shown for given settings and sources. activeKinds lists a kind
 * when its want flag is on and its source is active, and returns the kinds in priority order.
 * timerActive works out the timer's source flag from the state of a run and a stopwatch, and
 * logLine prints the resulting list by raw names.
 */
#include "core/surface/live_activity_selection.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace LiveActivitySelection;
using K = LiveActivityKind;
using Kinds = QList<LiveActivityKind>;

Inputs allActive()
{
    // The want flags are not set here and so must default to true. That lets a row below switch
    // off one setting or one source and lose exactly one kind.
    Inputs in;
    in.vipCount = 3;
    in.meetingSoon = true;
    in.timerActive = true;
    in.musicShowing = true;
    return in;
}

TEST(LiveActivitySelection, EachKindNeedsItsSettingAndItsSource)
{
    EXPECT_EQ(activeKinds(Inputs()), Kinds());
    EXPECT_EQ(activeKinds(allActive()), (Kinds {K::vipWaiting, K::meetingSoon, K::timer, K::music}));

    struct Row
    {
        const char *name;
        void (*change)(Inputs &);
        Kinds kinds;
    };
    const Row rows[] = {
        {"VIP setting off", [](Inputs &in) { in.wantVIP = false; }, {K::meetingSoon, K::timer, K::music}},
        {"no held VIP", [](Inputs &in) { in.vipCount = 0; }, {K::meetingSoon, K::timer, K::music}},
        {"negative count", [](Inputs &in) { in.vipCount = -1; }, {K::meetingSoon, K::timer, K::music}},
        {"meeting setting off", [](Inputs &in) { in.wantMeeting = false; },
            {K::vipWaiting, K::timer, K::music}},
        {"no meeting", [](Inputs &in) { in.meetingSoon = false; }, {K::vipWaiting, K::timer, K::music}},
        {"timer setting off", [](Inputs &in) { in.wantTimer = false; },
            {K::vipWaiting, K::meetingSoon, K::music}},
        {"no timer", [](Inputs &in) { in.timerActive = false; }, {K::vipWaiting, K::meetingSoon, K::music}},
        {"music setting off", [](Inputs &in) { in.wantMusic = false; },
            {K::vipWaiting, K::meetingSoon, K::timer}},
        {"no glance", [](Inputs &in) { in.musicShowing = false; }, {K::vipWaiting, K::meetingSoon, K::timer}},
    };
    for (const Row &row : rows) {
        // Starting again from the full set keeps one row's change out of the next.
        Inputs in = allActive();
        row.change(in);
        EXPECT_EQ(activeKinds(in), row.kinds) << row.name;
    }
}

TEST(LiveActivitySelection, TimerCountsUnlessTheRunWaits)
{
    struct Row
    {
        bool pomodoro, waiting, stopwatch, active;
    };
    // A waiting run does not count, but a stopwatch does whatever the run is doing, as the last
    // row shows with all three flags set.
    const Row rows[] = {
        {false, false, false, false},
        {true, false, false, true},
        {true, true, false, false},
        {false, false, true, true},
        {true, true, true, true},
    };
    for (const Row &r : rows)
        EXPECT_EQ(timerActive(r.pomodoro, r.waiting, r.stopwatch), r.active)
            << r.pomodoro << r.waiting << r.stopwatch;
}

TEST(LiveActivitySelection, LogLineListsRawValues)
{
    EXPECT_EQ(logLine({}), QStringLiteral("Brevane live activities: []"));
    EXPECT_EQ(
        logLine({K::vipWaiting, K::music}), QStringLiteral("Brevane live activities: [vipWaiting, music]"));
}

} // namespace
} // namespace brevane
