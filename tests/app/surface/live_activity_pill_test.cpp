/*
 * Loads the pill from QML over the real models and compares its wings, shape and reported widths
 * with the core layout's figures. Activities are switched on through their sources, the rig
 * settles, and checks of the animated sizes first wait for the springs to come to rest. The QML
 * wrapper records each width the pill reports, so tests can check both the last value and how many
 * reports there were.
 */
#include "core/surface/live_activity_pill_layout.h"
#include "tests/app/surface/notch_view_rig.h"

#include <QQmlContext>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// lastReport starts at -1, a value no width can have, so a report of 0 can be told from no report
// at all.
constexpr char kPill[] = R"(import QtQuick
import Brevane
LiveActivityPill {
    property real lastReport: -1
    property int reports: 0
    onWidthReported: (width) => { lastReport = width; reports += 1 }
})";

// The result may be null when the QML fails to load, so callers assert on it before use and print
// the rig's errors.
QQuickItem *loadPill(NotchViewRig &rig, double height, double gap)
{
    QVariantMap properties = rig.models();
    properties.insert(u"pillHeight"_s, height);
    properties.insert(u"centerGap"_s, gap);
    QQuickItem *pill = rig.load(kPill, properties);
    rig.settle();
    return pill;
}

// The springs that move the wings to a new set of activities.
QList<QObject *> springs(QQuickItem *pill)
{
    // A Behavior's animation is neither its QObject child nor readable through it: reached by its
    // id in the pill's own document.
    QList<QObject *> found;
    // Ids are known only to the context of the document that declares them, so the lookup starts
    // from an item created in the pill's own document. An id that is not found is left out of the
    // list.
    QQmlContext *context = qmlContext(child(pill, "pillShape"));
    for (const char *id : {"shapeSpring", "leadingSpring", "trailingSpring"}) {
        if (QObject *spring = context ? context->objectForName(QString::fromLatin1(id)) : nullptr)
            found << spring;
    }
    return found;
}

// Waits until the wings came to rest at their new size.
bool springsAtRest(QQuickItem *pill)
{
    // Wings animate towards their new width, so a size read before this returns may be one on the
    // way. An empty list counts as at rest; the spring test checks that all three are found.
    return waitUntil([&] {
        const QList<QObject *> all = springs(pill);
        return std::none_of(
            all.begin(), all.end(), [](QObject *spring) { return spring->property("running").toBool(); });
    });
}

// Brings up the first `count` kinds in priority order from the real sources.
void activate(NotchViewRig &rig, int count)
{
    // The conditions are cumulative: a count of 3 brings up the VIP, the meeting and the timer.
    // Each call with a count of 1 or more holds another VIP card.
    if (count >= 1)
        rig.holdVIP(u"Maya"_s);
    if (count >= 2)
        rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 240));
    if (count >= 3)
        rig.timer.setStopwatch(Stopwatch {.span = RunningSpan {.start = rig.scheduler.now()}});
    if (count >= 4)
        rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .playing = true});
    rig.settle();
}

struct LiveActivityPillTest : ::testing::Test
{
    // Sets the member instead of returning the pill, because GoogleTest's ASSERT macros work only
    // in functions that return void.
    void load(double height, double gap)
    {
        pill = loadPill(rig, height, gap);
        ASSERT_NE(pill, nullptr) << rig.errors.toStdString();
    }
    // The qualified name is needed: inside the fixture a plain activate would find this member and
    // not the free function.
    void activate(int count) { brevane::activate(rig, count); }

    NotchViewRig rig;
    QQuickItem *pill = nullptr;
};

TEST(LiveActivityPillWidthTest, WingsMeasureAsTheCoreLayoutSays)
{
    const QList<LiveActivityKind> all = {LiveActivityKind::vipWaiting, LiveActivityKind::meetingSoon,
        LiveActivityKind::timer, LiveActivityKind::music};
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        // A new rig for each count, since activate() adds to whatever is already active.
        NotchViewRig rig;
        QQuickItem *pill = loadPill(rig, 32, 180);
        ASSERT_NE(pill, nullptr) << rig.errors.toStdString();
        activate(rig, count);
        ASSERT_TRUE(springsAtRest(pill));
        const QList<LiveActivityKind> kinds = all.mid(0, count);
        ASSERT_EQ(rig.live.kinds(), kinds);
        // The expected sizes come from the core layout with the same kinds, height and gap, so the
        // QML has to agree with it exactly rather than with numbers copied here.
        const auto geometry = LiveActivityPillLayout::geometry(kinds, 32, 180);
        const auto groups = LiveActivityPillLayout::groups(kinds);
        EXPECT_EQ(pill->width(), geometry.frameWidth);
        EXPECT_EQ(child(pill, "pillShape")->width(), geometry.shapeWidth);
        EXPECT_EQ(child(pill, "leadingWing")->implicitWidth(),
            LiveActivityPillLayout::sideWidth(groups.leading, geometry.iconSize));
        EXPECT_EQ(child(pill, "trailingWing")->implicitWidth(),
            LiveActivityPillLayout::sideWidth(groups.trailing, geometry.iconSize));
        EXPECT_EQ(pill->property("lastReport").toDouble(), geometry.reportedWidth);
    }
}

TEST_F(LiveActivityPillTest, TheWingsMoveOnASpringOfResponse042AndDamping082)
{
    load(32, 180);
    const QList<QObject *> all = springs(pill);
    ASSERT_EQ(all.size(), 3) << "the shape and both wings";
    for (QObject *spring : all) {
        SCOPED_TRACE(spring->objectName().toStdString());
        // Qt's spring steps every 16 ms with a pull and a damping per step: back to the response
        // (the period of the undamped spring) and the damping fraction.
        const double step = 0.016;
        // For a unit mass the response is 2π/√stiffness and the damping fraction is
        // damping/(2√stiffness), which equals damping × response/(4π). A response of 0.42 needs a
        // stiffness of about 223.8, thus a spring value of about 3.581; a fraction of 0.82 then
        // needs a damping value of about 0.3925.
        const double stiffness = spring->property("spring").toDouble() / step;
        const double damping = spring->property("damping").toDouble() / step;
        const double response = 2 * std::numbers::pi / std::sqrt(stiffness);
        EXPECT_NEAR(response, 0.42, 1e-9);
        EXPECT_NEAR(damping * response / (4 * std::numbers::pi), 0.82, 1e-9);
    }
}

TEST_F(LiveActivityPillTest, OneVIPAtHeight32)
{
    load(32, 180);
    activate(1);
    ASSERT_TRUE(springsAtRest(pill));
    // The group is 24 + 24 + 6 = 54 wide: a frame of 324, a shape of 252, a report of 162.
    EXPECT_EQ(pill->width(), 324);
    EXPECT_EQ(child(pill, "pillShape")->width(), 252);
    EXPECT_EQ(pill->property("lastReport").toDouble(), 162);
    // A single kind fills both sides, with one item in the leading wing and another in the
    // trailing wing.
    EXPECT_NE(child(pill, "lead-vipWaiting"), nullptr);
    EXPECT_NE(child(pill, "trail-vipWaiting"), nullptr);
}

TEST_F(LiveActivityPillTest, MusicAloneSpreadsOverBothWings)
{
    load(32, 180);
    rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .playing = true});
    rig.settle();
    ASSERT_EQ(rig.live.kinds(), QList<LiveActivityKind> {LiveActivityKind::music});
    ASSERT_TRUE(springsAtRest(pill));
    QQuickItem *leading = child(pill, "leadingWing");
    QQuickItem *trailing = child(pill, "trailingWing");
    // Looks inside each wing separately, so an item placed in the wrong wing fails the test.
    EXPECT_NE(child(leading, "lead-music"), nullptr);
    EXPECT_EQ(child(leading, "trail-music"), nullptr);
    EXPECT_NE(child(trailing, "trail-music"), nullptr);
    // Music alone makes the shape as wide as the whole frame, unlike a lone VIP, whose shape takes
    // 252 of 324.
    EXPECT_EQ(child(pill, "pillShape")->width(), pill->width());
}

TEST_F(LiveActivityPillTest, HeldCountStopsAt99)
{
    load(32, 180);
    for (int i = 0; i < 99; ++i)
        rig.holdVIP(u"Maya"_s);
    rig.settle();
    QQuickItem *count = child(pill, "heldCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->property("text").toString(), u"99"_s);
    // The hundredth card turns the drawn text into "99+", while the accessible name goes on giving
    // the exact number.
    rig.holdVIP(u"Maya"_s);
    rig.settle();
    EXPECT_EQ(count->property("text").toString(), u"99+"_s);
    EXPECT_EQ(accessibleName(pill), u"100 VIP messages waiting, latest from Maya"_s);
}

TEST_F(LiveActivityPillTest, ReportsOnlyChangedWidthsAndZeroWhenItGoes)
{
    load(32, 180);
    activate(1);
    // Taken as the baseline after the first activation, so the checks below count only the reports
    // that follow.
    const int reports = pill->property("reports").toInt();
    EXPECT_EQ(pill->property("lastReport").toDouble(), 162);
    // A second VIP raises the held count but leaves the kinds and therefore the width alone.
    rig.holdVIP(u"Leo"_s);
    rig.settle();
    EXPECT_EQ(pill->property("reports").toInt(), reports) << "same width, no report";
    rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 240));
    rig.settle();
    EXPECT_EQ(pill->property("reports").toInt(), reports + 1);
    // Hiding the pill must report a width of 0 once, which makes the second report after the
    // baseline.
    pill->setProperty("shown", false);
    rig.settle();
    EXPECT_EQ(pill->property("lastReport").toDouble(), 0);
    EXPECT_EQ(pill->property("reports").toInt(), reports + 2);
}

TEST_F(LiveActivityPillTest, IconSizeFollowsTheHeight)
{
    load(20, 180);
    const struct
    {
        double height;
        double icon;
    } cases[] = {{20, 16}, {30, 22}, {40, 24}};
    for (const auto &c : cases) {
        // Changes the height of the pill already loaded, so the icon size has to follow through
        // its bindings. The geometry is read again for each height in case the pill replaces the
        // object.
        pill->setProperty("pillHeight", c.height);
        QObject *layout = pill->property("geometry").value<QObject *>();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->property("iconSize").toDouble(), c.icon) << c.height;
    }
}

} // namespace
} // namespace brevane
