/*
 * Drives the hover engine with a hand-moved pointer, a drag clipboard and a clock that moves only
 * when a test advances it, then reads the result off each panel's layout flags and its
 * click-through state. One rig joins these to the panels: a surface sync ends in an engine run,
 * and after that pointer moves, presses and clock advances trigger further runs. The engine
 * carries state from one step to the next, such as an open panel, a running dwell, a hold or a
 * drag poll, so the order of steps within a test is part of what it checks.
 */
#include "app/cards/activity_model.h"
#include "app/shell/hover_engine.h"
#include "tests/app/shell/notch_surfaces_rig.h"
#include "tests/fakes/fake_display_clock.h"
#include "tests/fakes/fake_drag_pasteboard.h"
#include "tests/fakes/fake_pointer_monitor.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/signal_counter.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Desktop positions (top left origin, y down) on the rig's screens. The
// laptop's resting target is 200 × 24 centred at x 756; opened, its zone is
// 456 wide and 468 tall under a 216-wide neck in the menu-bar row.
const QPointF kLaptopNotch(756, 10);
const QPointF kLaptopTopEdge(756, 0);
// The resting target covers y 0 to 24 and its lower edge counts as outside, so this is the nearest
// whole point below that must not open the panel.
const QPointF kBelowLaptopNotch(756, 24);
// The open zone runs from x 756 - 228 = 528 to 984, so 900 is inside it. The closed target ends at
// x 856 and y 24, so the same point means nothing to a closed panel.
const QPointF kInOpenPanel(900, 100);
// The neck spans 756 - 108 = 648 to 864, so x 900 in this row is outside the open panel although
// it is within the width of the zone below.
const QPointF kMenuBarBesideNeck(900, 10);
const QPointF kFarAway(300, 700);
const QPointF kMonitorNotch(3012, 5);
// Outside the resting target, inside the 420 × 200 zone of a file drag.
const QPointF kDragArm(906, 150);

// The hover engine over the rig's panels, a hand-moved pointer, a drag
// clipboard and the real card model and settings. Wired as the shell wires
// it: every resync ends with a run of the engine.
struct HoverRig : NotchSurfacesRig
{
    // The callback is set before the first sync so that this sync already runs the engine. The
    // pointer monitor starts last, once the panels exist and their reveals are over, so a test
    // begins with closed panels and no pending timers.
    explicit HoverRig(QList<Screen> list = {laptop(), monitor()})
    {
        screens.setScreens(list);
        surfaces.onSynced = [this] {
            ++syncs;
            engine.updateSurfaceHover(false, false);
        };
        surfaces.syncSurfaces();
        scheduler.advance(3); // the quiet panels' reveals end
        engine.installMouseMonitors();
    }

    // Looked up afresh on each call. A sync can remove a panel, as turning its style off does, so
    // a reference from here must not be kept across such a sync.
    [[nodiscard]] OverlaySurface &laptopPanel() const { return *live(u"eDP-1"_s); }
    [[nodiscard]] OverlaySurface &monitorPanel() const { return *live(u"HDMI-A-1"_s); }

    // No caller advances the clock after posting, so a transient card cannot run out in the middle
    // of a test.
    void post(bool persistent)
    {
        activity.post(
            ActivityItem {.title = u"Card"_s, .duration = persistent ? 0.0 : 30.0, .persistent = persistent});
    }

    ActivityModel activity {scheduler};
    FakePointerMonitor pointer;
    FakeDragPasteboard drag;
    // The engine's callback reads this list when it is asked, so a test can assign it after the
    // rig is built and the next run sees the new value.
    QList<LiveActivityKind> kinds;
    int kindReads = 0;
    // Declared last because it is handed the members above, which must exist before it and are
    // destroyed after it.
    HoverEngine engine {surfaces, pointer, drag, settings, activity,
        [this] {
            ++kindReads;
            return kinds;
        },
        scheduler};
};

// Counts every announcement of the layout records and the card model's hovering flag.
NotifyCounter writesOf(const HoverRig &rig)
{
    // The count starts when this is called, so call it after the setup moves. Opening a panel
    // writes to its layout and would otherwise be counted.
    NotifyCounter writes;
    for (const auto &[name, surface] : rig.surfaces.surfaces())
        writes.watch(surface->layout);
    writes.watch(rig.activity, QMetaMethod::fromSignal(&ActivityModel::hoveringChanged));
    return writes;
}

// Not the opposite of being at rest. A peeking panel is neither, and nor is a closed one that
// takes the pointer while a text drag is over it; tests that care about those states read the
// flags one by one.
[[nodiscard]] bool isOpen(const OverlaySurface &surface)
{
    return surface.layout.hovering() && !clickThrough(*surface.panel);
}
[[nodiscard]] bool isAtRest(const OverlaySurface &surface)
{
    return !surface.layout.hovering() && !surface.layout.peeking() && !surface.layout.dragActive()
        && clickThrough(*surface.panel);
}

// One rig goes through all the steps, so each row depends on the row before. The point (900, 100)
// appears twice with different results: it keeps an open panel open, but does not open a closed
// one, because the closed panel answers only to its 200 × 24 target.
TEST(HoverEngineTest, HoverModeOpensOnTheNotchAndClosesOnLeavingTheOpenZone)
{
    HoverRig rig;
    EXPECT_EQ(rig.pointer.starts, 1);
    EXPECT_TRUE(isAtRest(rig.laptopPanel()));

    const struct
    {
        const char *step;
        QPointF at;
        bool laptopOpen;
        bool monitorOpen;
    } steps[] = {
        {"below the resting target", kBelowLaptopNotch, false, false},
        {"onto the notch", kLaptopNotch, true, false},
        {"down into the open panel", kInOpenPanel, true, false},
        {"into the menu-bar row beside the neck", kMenuBarBesideNeck, false, false},
        {"where the open panel would be, but the panel is closed", kInOpenPanel, false, false},
        {"onto the top pixel row at the notch", kLaptopTopEdge, true, false},
        {"far away", kFarAway, false, false},
        {"onto the other screen's notch", kMonitorNotch, false, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        rig.pointer.moveTo(step.at);
        EXPECT_EQ(isOpen(rig.laptopPanel()), step.laptopOpen);
        EXPECT_EQ(isOpen(rig.monitorPanel()), step.monitorOpen);
        if (!step.laptopOpen) {
            EXPECT_TRUE(isAtRest(rig.laptopPanel()));
        }
        if (!step.monitorOpen) {
            EXPECT_TRUE(isAtRest(rig.monitorPanel()));
        }
        // The card model has one hovering flag for all screens, so it must be set when either
        // panel is open.
        EXPECT_EQ(rig.activity.hovering(), step.laptopOpen || step.monitorOpen);
    }
    EXPECT_EQ(rig.scheduler.pendingCount(), 0) << "hover mode never waits";
}

// Moving the panel down by 32 points must move its hover zones with it. The probes are the usual
// points with 32 added to y: (756, 10) is now on the bar and leaves the notch shut, while (756,
// 42) falls in the target's new rows, 32 to 56.
TEST(HoverEngineTest, UnderTheDesktopsTopBarTheNotchHangsFromTheBarsLowerEdge)
{
    HoverRig rig({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    {
        SCOPED_TRACE("the desktop's 32-point bar appears on the laptop's screen only");
        Screen laptop =
            FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), NotchSurfacesRig::kPrimaryHeight, 32);
        laptop.topInset = 32;
        rig.screens.setScreens({laptop, NotchSurfacesRig::monitor()});
        rig.scheduler.advance(1);
        // The new screen list reaches the panels here, and the engine runs at the end of the same
        // sync, so the steps below start from zones at the new position.
        rig.surfaces.syncSurfaces();
    }
    EXPECT_EQ(rig.laptopPanel().panel->geometry().top(), 32);
    EXPECT_EQ(rig.monitorPanel().panel->geometry().top(), 0);
    // Measured from below the bar, which is no menu bar: the tab keeps the plain height.
    EXPECT_EQ(rig.laptopPanel().collapsed, QSizeF(110, 24));

    const struct
    {
        const char *step;
        QPointF at;
        bool laptopOpen;
    } steps[] = {
        {"on the bar's clock", kLaptopNotch, false},
        {"on the bar's top pixel row", kLaptopTopEdge, false},
        {"onto the notch below the bar", kLaptopNotch + QPointF(0, 32), true},
        {"down into the open panel", kInOpenPanel + QPointF(0, 32), true},
        {"up onto the bar", kLaptopNotch, false},
        {"onto the top pixel row below the bar", kLaptopTopEdge + QPointF(0, 32), true},
        {"far away", kFarAway, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        rig.pointer.moveTo(step.at);
        EXPECT_EQ(isOpen(rig.laptopPanel()), step.laptopOpen);
        // With no delay or drag in play the panel must be fully open or fully at rest; a half
        // state, such as closed but still taking clicks, fails here.
        EXPECT_EQ(isAtRest(rig.laptopPanel()), !step.laptopOpen);
    }
    {
        SCOPED_TRACE("the other screen has no bar: its notch is at its top edge");
        rig.pointer.moveTo(kMonitorNotch);
        EXPECT_TRUE(isOpen(rig.monitorPanel()));
    }
    {
        SCOPED_TRACE("the bar goes: the notch is back at the top edge");
        rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
        rig.surfaces.syncSurfaces();
        EXPECT_EQ(rig.laptopPanel().panel->geometry().top(), 0);
        // The point that was on the bar a moment ago opens the notch again, which shows that the
        // zones are taken from the panel's present place and not from the first layout.
        rig.pointer.moveTo(kLaptopNotch);
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
    }
}

TEST(HoverEngineTest, DelayModeOpensAfterTheClampedDelayAndPeeksOnlyForLongDelays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double setting;
        bool peekSetting;
        double opensAfter; // the clamped delay + 0.01
        bool peeks;
    } cases[] = {
        {0.5, true, 0.51, true},
        {0.5, false, 0.51, false},
        {0.3, true, 0.31, false},
        {5, true, 1.51, true},
        {0.01, true, 0.11, false},
        {nan, true, 0.26, false},
        {std::numeric_limits<double>::infinity(), true, 0.26, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.setting << ", peek setting " << c.peekSetting);
        HoverRig rig;
        rig.settings.setOpenMode(u"delay"_s);
        rig.settings.setHoverDelay(c.setting);
        rig.settings.setPeekNowPlaying(c.peekSetting);

        rig.pointer.moveTo(kLaptopNotch);
        EXPECT_FALSE(rig.laptopPanel().layout.hovering());
        EXPECT_EQ(rig.laptopPanel().layout.peeking(), c.peeks);
        EXPECT_TRUE(clickThrough(*rig.laptopPanel().panel)) << "a peek lets clicks through";
        // The card model counts the pointer as hovering from the moment it enters the target,
        // before the panel has opened.
        EXPECT_TRUE(rig.activity.hovering());
        // Small movements inside the target neither restart nor add a dwell check.
        rig.scheduler.advance(0.05);
        rig.pointer.moveTo(kLaptopNotch + QPointF(3, 2));
        // One pending check means the second move added none. That it did not restart the wait
        // shows below: a restarted 0.5 delay would be due at 0.05 + 0.51 = 0.56, yet the panel is
        // open by 0.512.
        EXPECT_EQ(rig.scheduler.pendingCount(), 1);

        // Brackets the moment of opening by 0.002 on either side. For a delay of 0.5 the clock
        // stands at 0.508 here, still shut, and at 0.512 after the next advance, open.
        rig.scheduler.advance(c.opensAfter - 0.05 - 0.002);
        EXPECT_FALSE(rig.laptopPanel().layout.hovering());
        rig.scheduler.advance(0.004);
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
        EXPECT_FALSE(rig.laptopPanel().layout.peeking());
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
}

TEST(HoverEngineTest, LeavingBeforeTheDelayCancelsTheDwellAndThePeek)
{
    HoverRig rig;
    rig.settings.setOpenMode(u"delay"_s);
    rig.settings.setHoverDelay(0.5);
    rig.pointer.moveTo(kLaptopNotch);
    ASSERT_TRUE(rig.laptopPanel().layout.peeking());
    rig.scheduler.advance(0.3);
    rig.pointer.moveTo(kFarAway);
    EXPECT_TRUE(isAtRest(rig.laptopPanel()));
    // The start of the dwell must be cleared along with its timer, or the next visit would be
    // measured from the old entry.
    EXPECT_FALSE(rig.laptopPanel().restingSince);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);

    // Coming back starts the wait from the beginning.
    rig.pointer.moveTo(kLaptopNotch);
    rig.scheduler.advance(0.3);
    // By now 0.6 has passed since the first entry, more than the 0.51 needed, so a dwell carried
    // over from the first visit would have opened the panel already.
    EXPECT_FALSE(rig.laptopPanel().layout.hovering());
    // Brings the second visit to 0.52, just past the 0.51 at which it opens.
    rig.scheduler.advance(0.22);
    EXPECT_TRUE(isOpen(rig.laptopPanel()));
}

TEST(HoverEngineTest, ClickModePeeksOnHoverAndOpensOnAPressInside)
{
    for (const bool peekSetting : {true, false}) {
        SCOPED_TRACE(peekSetting ? "peek on" : "peek off");
        HoverRig rig;
        rig.settings.setOpenMode(u"click"_s);
        rig.settings.setPeekNowPlaying(peekSetting);

        rig.pointer.moveTo(kLaptopNotch);
        EXPECT_FALSE(rig.laptopPanel().layout.hovering());
        EXPECT_EQ(rig.laptopPanel().layout.peeking(), peekSetting);
        // Far beyond 1.51, the longest wait delay mode can have, so a dwell started by mistake
        // would show.
        rig.scheduler.advance(5);
        EXPECT_FALSE(rig.laptopPanel().layout.hovering()) << "click mode never opens by waiting";

        rig.pointer.pressLeft();
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
        EXPECT_FALSE(rig.laptopPanel().layout.peeking());
        // The press did the opening. Its release must not toggle the panel shut, and from here it
        // behaves as in hover mode: open while the pointer is in its zone, closed on leaving.
        rig.pointer.releaseLeft();
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
        rig.pointer.moveTo(kInOpenPanel);
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
        rig.pointer.moveTo(kFarAway);
        EXPECT_TRUE(isAtRest(rig.laptopPanel()));

        // A press elsewhere opens nothing.
        rig.pointer.pressLeft();
        rig.pointer.releaseLeft();
        EXPECT_TRUE(isAtRest(rig.laptopPanel()));
        EXPECT_TRUE(isAtRest(rig.monitorPanel()));
        EXPECT_EQ(rig.scheduler.pendingCount(), 0) << "the drag poll stopped with the release";
    }
}

// In click mode the peek stays as long as the pointer is on the target, which lets the test walk
// over the strip without a timer opening the panel.
TEST(HoverEngineTest, PeekStripIsPartOfTheTargetWhilePeeking)
{
    HoverRig rig;
    rig.settings.setOpenMode(u"click"_s);
    LayoutModel &layout = rig.laptopPanel().layout;
    layout.setPeekSize(QSizeF(280, 46)); // as the view reports its strip
    // With the strip centred on the notch, half of 280 puts x 896 on its side edge, and y 60 is
    // below its height of 46. The target therefore reaches somewhat past the strip; y 90 further
    // down is beyond that margin.
    const QPointF onTheStrip(756 + 140, 60);

    rig.pointer.moveTo(onTheStrip);
    EXPECT_FALSE(layout.peeking()) << "the strip counts only while it shows";
    rig.pointer.moveTo(kLaptopNotch);
    ASSERT_TRUE(layout.peeking());
    rig.pointer.moveTo(onTheStrip);
    EXPECT_TRUE(layout.peeking());
    EXPECT_TRUE(rig.activity.hovering());
    rig.pointer.moveTo(QPointF(756 + 140, 90));
    EXPECT_FALSE(layout.peeking());
}

// A file drag uses a larger zone than a plain pointer and skips the dwell and the click. The same
// point is tried first without a drag, to show that the drag and not the position opens the panel.
TEST(HoverEngineTest, FileDragOpensAPanelInEveryModeAndTakesTheDrop)
{
    for (const QString &mode : {u"hover"_s, u"delay"_s, u"click"_s}) {
        SCOPED_TRACE(mode.toStdString());
        HoverRig rig;
        rig.settings.setOpenMode(mode);
        // The clock is not advanced in this test, so with this delay an opening in delay mode can
        // come only from the drag.
        rig.settings.setHoverDelay(1.5);
        OverlaySurface &laptop = rig.laptopPanel();

        rig.pointer.moveTo(kDragArm);
        EXPECT_TRUE(isAtRest(laptop)) << "outside the resting target";

        // Files picked up elsewhere and dragged over to the notch.
        rig.pointer.moveTo(kFarAway);
        // The press comes before the drag begins, since a drag counts as new only if the clipboard
        // changed after the press. The second argument of the later move marks it as made with the
        // button held.
        rig.pointer.pressLeft();
        rig.drag.beginDrag(true);
        rig.pointer.moveTo(kDragArm, true);
        EXPECT_TRUE(isOpen(laptop));
        EXPECT_TRUE(laptop.layout.dragActive());
        EXPECT_FALSE(laptop.layout.peeking());
        EXPECT_TRUE(isAtRest(rig.monitorPanel()));

        // Dropped: the drag ends, the pointer is inside the open panel's zone.
        rig.pointer.releaseLeft();
        EXPECT_FALSE(laptop.layout.dragActive());
        // The drag zone is gone after the release, but (906, 150) also lies in the open zone, x
        // 528 to 984, so the panel stays open in click mode too, without a click inside it.
        EXPECT_TRUE(isOpen(laptop));
        rig.pointer.moveTo(kFarAway);
        EXPECT_TRUE(isAtRest(laptop));
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
}

TEST(HoverEngineTest, DragPollSeesAFileDragWithoutPointerEvents)
{
    HoverRig rig;
    OverlaySurface &laptop = rig.laptopPanel();
    rig.pointer.moveTo(kFarAway);
    rig.pointer.pressLeft();
    rig.drag.beginDrag(true);
    // Some desktops report no motion while another application drags.
    rig.pointer.pointerPosition = kDragArm;
    // The poll started with the press and ticks every 1/30 s. Just before the first tick nothing
    // has changed, because setting the position directly sends no event; just after it, the engine
    // has read the position for itself.
    rig.scheduler.advance(1.0 / 30.0 - 0.001);
    EXPECT_FALSE(laptop.layout.dragActive());
    rig.scheduler.advance(0.002);
    EXPECT_TRUE(laptop.layout.dragActive());
    EXPECT_TRUE(isOpen(laptop));
    // Leaving must work the same silent way: the next tick finds the pointer outside the zone and
    // closes the panel, though the button is still held.
    rig.pointer.pointerPosition = kFarAway;
    rig.scheduler.advance(1.0 / 30.0);
    EXPECT_TRUE(isAtRest(laptop));
    rig.pointer.releaseLeft();
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
}

// Two questions are kept apart: whether a new drag began with this press, and whether it carries
// files. A new drag of text over the notch makes the window take the pointer and listen but does
// not open it; old files left on the clipboard do neither.
TEST(HoverEngineTest, OnlyANewDragOfFilesCountsAsAFileDrag)
{
    const struct
    {
        const char *what;
        bool newDrag;
        bool files;
        // The press reaches the engine only after the drag it began took the
        // clipboard, as it may when the two come over separate connections.
        bool pressHeardLate;
        bool fileDrag;
        // Over the notch the window takes the pointer, so that the drag's
        // messages (which may be the only word on its types) reach it.
        bool takesPointer;
    } cases[] = {
        {"a new drag of files", true, true, false, true, true},
        {"a new drag of files heard before its press", true, true, true, true, true},
        {"a new drag of text", true, false, false, false, true},
        {"a new drag of text heard before its press", true, false, true, false, true},
        {"the drag clipboard unchanged since the press", false, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HoverRig rig;
        rig.settings.setOpenMode(u"click"_s);
        // Leaves files on the clipboard from before the press, so an engine that looked only at
        // the contents would take the last case for a file drag.
        rig.drag.beginDrag(true); // an earlier drag of files, before the press
        rig.pointer.moveTo(kFarAway);
        // Taken before the drag begins in both orders. When the press is delivered late, its time
        // still shows that it came before the drag, so the drag counts as new.
        const quint32 pressed = nextFakeDisplayTime();
        if (c.newDrag && c.pressHeardLate)
            rig.drag.beginDrag(c.files);
        rig.pointer.pressLeft(pressed);
        if (c.newDrag && !c.pressHeardLate)
            rig.drag.beginDrag(c.files);
        rig.pointer.moveTo(kLaptopNotch, true);
        EXPECT_EQ(rig.engine.isFileDragInFlight(), c.fileDrag);
        EXPECT_EQ(rig.laptopPanel().layout.dragActive(), c.fileDrag);
        EXPECT_EQ(rig.laptopPanel().layout.hovering(), c.fileDrag) << "click mode opens only for files";
        EXPECT_EQ(!clickThrough(*rig.laptopPanel().panel), c.takesPointer);
        // A drag over the closed notch is listened for at the notch, in
        // desktop coordinates; an opened one hears it itself.
        const QRectF restingTarget(656, 0, 200, 24);
        // The listening area is the 200 × 24 resting target, from x 756 - 100 = 656. An empty
        // rectangle means no listening, which holds both for a panel opened by files and for an
        // unchanged clipboard.
        EXPECT_EQ(rig.drag.listenArea, c.takesPointer && !c.fileDrag ? restingTarget : QRectF())
            << rig.drag.listenArea.x() << "," << rig.drag.listenArea.y() << " " << rig.drag.listenArea.width()
            << "x" << rig.drag.listenArea.height();
        rig.pointer.releaseLeft();
        // The release has to undo both halves of the text case, the listening and the window's
        // hold on the pointer, or the closed notch would go on blocking clicks.
        EXPECT_TRUE(rig.drag.listenArea.isEmpty()) << "the drag is over";
        EXPECT_FALSE(rig.engine.isFileDragInFlight()) << "no button held";
        if (!c.fileDrag) {
            EXPECT_TRUE(clickThrough(*rig.laptopPanel().panel)) << "the pointer passes through again";
        }
    }
    {
        SCOPED_TRACE("files named only once the drag reached the notch open it on the next poll");
        HoverRig rig;
        rig.settings.setOpenMode(u"click"_s);
        rig.pointer.moveTo(kFarAway);
        rig.pointer.pressLeft();
        rig.drag.beginDrag(false);
        rig.pointer.moveTo(kLaptopNotch, true);
        EXPECT_FALSE(rig.laptopPanel().layout.hovering());
        EXPECT_FALSE(clickThrough(*rig.laptopPanel().panel));
        EXPECT_FALSE(rig.drag.listenArea.isEmpty());
        // The drag stays the same one and only its offer changes, so the engine must ask again on
        // each tick and not keep its first answer of no files.
        rig.drag.offersFileURLs = true;
        rig.scheduler.advance(1.0 / 30.0 + 0.001);
        EXPECT_TRUE(rig.laptopPanel().layout.dragActive());
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
        EXPECT_TRUE(rig.drag.listenArea.isEmpty()) << "the opened panel takes the drop";
        rig.pointer.releaseLeft();
    }
    {
        SCOPED_TRACE("moving around without a drag never asks the clipboard's contents");
        HoverRig rig;
        // Begun before the press below, so the clipboard holds files but no new drag. The engine
        // has to settle that from the change count alone.
        rig.drag.beginDrag(true);
        rig.pointer.moveTo(kLaptopNotch);
        rig.pointer.moveTo(kFarAway);
        rig.pointer.pressLeft();
        rig.pointer.moveTo(kLaptopNotch, true);
        // About fifteen poll ticks with the button held over the notch, none of which may read the
        // contents.
        rig.scheduler.advance(0.5);
        rig.pointer.releaseLeft();
        EXPECT_EQ(rig.drag.fileURLReads, 0);
    }
}

// A shown card counts as hovered either way, but the window takes the pointer only when the card
// has something to click. A card with a link that does not parse has nothing to click and is
// treated like a plain one.
TEST(HoverEngineTest, ACardWithControlsTakesClicksOverItAndOneWithoutLetsThemThrough)
{
    const ActivityItem plain {.title = u"Card"_s, .duration = 30};
    const struct
    {
        const char *what;
        ActivityItem card;
        bool showInNotch;
        bool takesClicks;
        bool hovering;
    } cases[] = {
        {"transient card without controls", plain, true, false, true},
        {"persistent card", ActivityItem {.title = u"Card"_s, .persistent = true}, true, true, true},
        {"transient timer card",
            ActivityItem {.title = u"Block 1 done"_s,
                .duration = 10,
                .timerActions = {TimerCardAction::skipBreak, TimerCardAction::stop}},
            true, true, true},
        {"transient script card with a link",
            ActivityItem {.title = u"Deploy"_s,
                .duration = 10,
                .openURL = u"https://example.com"_s,
                .origin = CardOrigin::automation},
            true, true, true},
        {"transient code card", ActivityItem {.title = u"Code"_s, .duration = 10, .copyText = u"4815"_s},
            true, true, true},
        {"transient text card, its reply field open under the pointer",
            ActivityItem {.title = u"Ada"_s, .duration = 10, .replyHandle = u"+15550100"_s}, true, true,
            true},
        {"transient card whose link does not parse",
            ActivityItem {.title = u"Link"_s, .duration = 10, .openURL = u"http://exa mple.com/%%"_s}, true,
            false, true},
        {"cards not shown in the notch", ActivityItem {.title = u"Card"_s, .persistent = true}, false, false,
            false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HoverRig rig;
        rig.settings.setShowCardsInNotch(c.showInNotch);
        rig.activity.post(c.card);
        rig.engine.updateSurfaceHover(false, false); // as the shell does for a new card
        // The pointer goes straight to this point without touching the notch. A showing card has
        // already grown the panel's zone over it; with cards kept out of the notch the same move
        // finds a closed panel.
        rig.pointer.moveTo(kInOpenPanel); // over the card, below the notch
        EXPECT_EQ(rig.activity.hovering(), c.hovering);
        EXPECT_EQ(rig.laptopPanel().layout.hovering(), c.hovering);
        EXPECT_EQ(!clickThrough(*rig.laptopPanel().panel), c.takesClicks);
        rig.pointer.moveTo(kMenuBarBesideNeck);
        EXPECT_TRUE(clickThrough(*rig.laptopPanel().panel)) << "the band beside the card lets clicks through";
        rig.pointer.moveTo(kFarAway);
        EXPECT_FALSE(rig.activity.hovering());
        EXPECT_TRUE(clickThrough(*rig.laptopPanel().panel));
    }
    {
        SCOPED_TRACE("a transient card still takes a file drop");
        // A card that lets clicks through must still take the pointer while files are dragged over
        // it, and give it up on release although the pointer has not moved.
        HoverRig rig;
        rig.post(false);
        rig.pointer.moveTo(kFarAway);
        rig.pointer.pressLeft();
        rig.drag.beginDrag(true);
        rig.pointer.moveTo(kInOpenPanel, true);
        EXPECT_TRUE(rig.laptopPanel().layout.dragActive());
        EXPECT_FALSE(clickThrough(*rig.laptopPanel().panel));
        rig.pointer.releaseLeft();
        EXPECT_TRUE(clickThrough(*rig.laptopPanel().panel));
    }
}

// Closing a panel under the pointer would be undone by the next small movement, so closing also
// sets a hold. The hold ends when the pointer leaves, and coming back then opens the panel as
// usual.
TEST(HoverEngineTest, DismissedCardKeepsPanelsShutUntilThePointerLeaves)
{
    HoverRig rig;
    OverlaySurface &laptop = rig.laptopPanel();
    rig.pointer.moveTo(kLaptopNotch);
    ASSERT_TRUE(isOpen(laptop));

    rig.engine.closeAllPanels();
    EXPECT_TRUE(rig.engine.panelHeldShutUntilExit());
    EXPECT_TRUE(isAtRest(laptop));
    rig.pointer.moveTo(kLaptopNotch + QPointF(5, 0));
    EXPECT_TRUE(isAtRest(laptop)) << "held shut while the pointer stays";
    // The hold shuts the panels only. The card model is still told that the pointer is over the
    // notch.
    EXPECT_TRUE(rig.activity.hovering());
    EXPECT_TRUE(rig.engine.panelHeldShutUntilExit());

    rig.pointer.moveTo(kFarAway);
    EXPECT_FALSE(rig.engine.panelHeldShutUntilExit());
    rig.pointer.moveTo(kLaptopNotch);
    EXPECT_TRUE(isOpen(laptop));

    {
        SCOPED_TRACE("a new card ends the hold at once");
        rig.engine.closeAllPanels();
        rig.post(false);
        // Clearing the hold changes no panel by itself here; the engine run that follows opens it,
        // with no pointer movement between them.
        rig.engine.setPanelHeldShutUntilExit(false);
        rig.engine.updateSurfaceHover(false, false);
        // Only the hovering flag is read, since a transient card without controls leaves the
        // window click-through and the stricter check for an open panel would not fit.
        EXPECT_TRUE(laptop.layout.hovering());
    }
    {
        SCOPED_TRACE("a panel taking a file drop is left as it is");
        HoverRig dropRig;
        dropRig.pointer.moveTo(kFarAway);
        dropRig.pointer.pressLeft();
        dropRig.drag.beginDrag(true);
        dropRig.pointer.moveTo(kDragArm, true);
        ASSERT_TRUE(dropRig.laptopPanel().layout.dragActive());
        // Closing here would take away the panel the files are about to be dropped on, so an
        // active drag outranks the request.
        dropRig.engine.closeAllPanels();
        EXPECT_TRUE(isOpen(dropRig.laptopPanel()));
        dropRig.pointer.releaseLeft();
    }
}

// The resting width is 160 in all four cases, so the width alone does not widen the target; a
// waiting VIP must be among the activities, and need not come first in the list.
TEST(HoverEngineTest, LeadingWingOfALiveActivityWidensTheRestingTarget)
{
    // 160 points left of the notch's centre line the wing ends: the target reaches 168.
    const QPointF onTheWing(756 - 165, 10);
    const struct
    {
        const char *what;
        QList<LiveActivityKind> kinds;
        bool opens;
    } cases[] = {
        {"a waiting VIP", {LiveActivityKind::vipWaiting}, true},
        {"a VIP beside music", {LiveActivityKind::music, LiveActivityKind::vipWaiting}, true},
        {"music alone", {LiveActivityKind::music}, false},
        {"nothing", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HoverRig rig;
        rig.kinds = c.kinds;
        for (const auto &[name, surface] : rig.surfaces.surfaces())
            surface->layout.setRestingWidth(160);
        // Building the rig already runs the engine, so the count is set to zero to measure the
        // single run caused by the move below.
        rig.kindReads = 0;
        rig.pointer.moveTo(onTheWing);
        EXPECT_EQ(rig.laptopPanel().layout.hovering(), c.opens);
        EXPECT_EQ(rig.kindReads, 1) << "asked once a run, whatever the number of panels";
    }
}

// The pointer does not move when the panels go. The engine run at the end of the sync has to clear
// the flag, or the card model would go on believing in a pointer over a panel that no longer
// exists.
TEST(HoverEngineTest, WithoutPanelsTheCardModelIsNotHovering)
{
    HoverRig rig;
    rig.pointer.moveTo(kLaptopNotch);
    ASSERT_TRUE(rig.activity.hovering());
    rig.prefs.setStyle(SurfaceStyle::off, NotchSurfacesRig::laptop());
    rig.prefs.setStyle(SurfaceStyle::off, NotchSurfacesRig::monitor());
    rig.surfaces.syncSurfaces();
    EXPECT_TRUE(rig.surfaces.surfaces().empty());
    EXPECT_FALSE(rig.activity.hovering());
    rig.pointer.moveTo(kMonitorNotch);
    EXPECT_FALSE(rig.activity.hovering());
}

// Pointer moves arrive in great numbers, so a run that reaches the same result must not announce
// it again. The twenty moves drift by at most 19 points, which keeps (919, 119) well inside the
// open zone.
TEST(HoverEngineTest, MovementThatChangesNothingWritesNothing)
{
    HoverRig rig;
    {
        SCOPED_TRACE("at rest, away from every panel");
        const NotifyCounter writes = writesOf(rig);
        for (int i = 0; i < 20; ++i)
            rig.pointer.moveTo(kFarAway + QPointF(i, i));
        EXPECT_EQ(writes.count(), 0);
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
    rig.pointer.moveTo(kLaptopNotch);
    ASSERT_TRUE(isOpen(rig.laptopPanel()));
    {
        SCOPED_TRACE("open, moving inside it");
        // Made after the panel has opened, so that the writes of the opening itself are left out.
        const NotifyCounter writes = writesOf(rig);
        for (int i = 0; i < 20; ++i)
            rig.pointer.moveTo(kInOpenPanel + QPointF(i, i));
        EXPECT_EQ(writes.count(), 0);
        EXPECT_TRUE(isOpen(rig.laptopPanel()));
    }
}

TEST(HoverEngineTest, MonitorsAreInstalledOnceAndAPointerlessDesktopIsReported)
{
    HoverRig rig;
    rig.engine.installMouseMonitors();
    EXPECT_EQ(rig.pointer.starts, 2);
    // A second installation replaces the first: one press starts one poll.
    const int reads = rig.drag.changeCountReads;
    rig.pointer.pressLeft();
    // With the first installation's handlers still connected, one press would read the change
    // count twice and could leave a second poll running after the release.
    EXPECT_EQ(rig.drag.changeCountReads, reads + 1);
    EXPECT_EQ(rig.scheduler.pendingCount(), 1);
    rig.pointer.releaseLeft();
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);

    // The monitor now refuses to start. The log is captured only from here on, so the list must
    // hold exactly the one line this installation writes.
    rig.pointer.startResult = false;
    LogCapture log;
    rig.engine.installMouseMonitors();
    EXPECT_EQ(log.lines(),
        QStringList {u"Brevane: no pointer events on this desktop; the notch panels stay closed"_s});
}

} // namespace
} // namespace brevane
