/*
 * Checks how NotchSurfaces keeps one panel per screen as screens, styles, full-screen windows and
 * the capture setting change. The first tests call syncSurfaces on the rig and read the surface
 * records, the log and the counters back. Timed behaviour runs on the manual scheduler: nothing
 * scheduled happens until a test advances it, so delays are checked just before and at the moment
 * they are due. A panel leaves in one of two ways, at once when its style is turned off, or
 * through a retiring list when its screen goes. The last test puts the real notch view in a panel.
 */
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "tests/app/shell/notch_surfaces_rig.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/signal_counter.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QQuickItem>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

QStringList layoutLines(const LogCapture &log)
{
    // Keeps the lines that contain this text, so other messages do not upset the counts.
    return log.lines().filter(u"Brevane layout: "_s);
}

// A screen 2400 wide right of the monitor, its top edge with the others.
Screen wideScreen()
{
    // These frames measure y upwards from the bottom of the primary screen: 982 - 1350 = -368,
    // which puts the top edge at 982 like the others. The x is 1512 + 3000 = 4512.
    return FakeScreens::make(u"DP-2"_s, QRectF(4512, NotchSurfacesRig::kPrimaryHeight - 1350, 2400, 1350),
        NotchSurfacesRig::kPrimaryHeight, 24, 4, 5, 6);
}

TEST(NotchSurfacesTest, EachScreenGetsABandAlongItsTopEdge)
{
    NotchSurfacesRig rig;
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor(), wideScreen()});
    LogCapture log;
    rig.surfaces.syncSurfaces();

    struct Expected
    {
        QString name;
        QRect window;
        double panelWidth;
        QSizeF collapsed;
        QString line;
    };
    // Windows and log lines measure y downwards from the top, so all three start at y 0. The
    // panel's width grows with the screen but not in proportion: 440 of 1512, 528 of 2400 and 640
    // of 3000.
    const QList<Expected> expected = {
        {u"eDP-1"_s, QRect(0, 0, 1512, 820), 440, QSizeF(110, 24),
            u"Brevane layout: screenFrame={{0, 0}, {1512, 982}} windowFrame={{0, 0}, {1512, 820}} notchH=24 level=101"_s},
        {u"HDMI-A-1"_s, QRect(1512, 0, 3000, 820), 640, QSizeF(110, 30),
            u"Brevane layout: screenFrame={{1512, 0}, {3000, 1600}} windowFrame={{1512, 0}, {3000, 820}} notchH=30 level=101"_s},
        {u"DP-2"_s, QRect(4512, 0, 2400, 820), 528, QSizeF(110, 24),
            u"Brevane layout: screenFrame={{4512, 0}, {2400, 1350}} windowFrame={{4512, 0}, {2400, 820}} notchH=24 level=101"_s},
    };
    ASSERT_EQ(rig.surfaces.surfaces().size(), std::size_t(expected.size()));
    EXPECT_EQ(rig.panelsMade, 3);
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        const OverlaySurface *surface = rig.live(e.name);
        ASSERT_NE(surface, nullptr);
        const QQuickWindow &panel = *surface->panel;
        EXPECT_EQ(panel.geometry(), e.window);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.opacity(), 1.0);
        // Masking first means that flags beyond kFlags may be set, but none of kFlags may be
        // missing.
        EXPECT_EQ(panel.flags() & KeyablePanel::kFlags, KeyablePanel::kFlags);
        // Made taking the pointer (the input shape mutter keeps is the one it maps with): the
        // hover engine lets the pointer through where it should.
        EXPECT_FALSE(clickThrough(panel));
        EXPECT_EQ(surface->screen.name, e.name);
        EXPECT_EQ(surface->collapsed, e.collapsed);
        // The hover zone is wider than the drawn tab: 200 against 110.
        EXPECT_EQ(surface->hoverWidth, 200);
        EXPECT_EQ(surface->layout.collapsedSize(), e.collapsed);
        EXPECT_EQ(surface->layout.menuBarHeight(), e.collapsed.height());
        EXPECT_EQ(surface->layout.panelWidth(), e.panelWidth);
        EXPECT_FALSE(surface->layout.notched());
        // No notch on these screens: quiet unless the user chose otherwise.
        EXPECT_EQ(surface->layout.style(), SurfaceStyle::quiet);
        EXPECT_TRUE(log.contains(e.line)) << log.lines().join(u'\n').toStdString();
    }
    // contains() above would not notice a line logged twice; the count does.
    EXPECT_EQ(layoutLines(log).size(), 3);
    // Called once for the whole sync, not once for each screen.
    EXPECT_EQ(rig.syncs, 1);

    {
        SCOPED_TRACE("a resync with nothing changed writes and logs nothing");
        log.clear();
        std::vector<std::unique_ptr<NotifyCounter>> writes;
        for (const auto &[name, surface] : rig.surfaces.surfaces()) {
            // One counter for each layout, attached before the resync, so a write of an unchanged
            // value that still notifies would show up.
            writes.push_back(std::make_unique<NotifyCounter>());
            writes.back()->watch(surface->layout);
        }
        rig.surfaces.syncSurfaces();
        EXPECT_EQ(rig.panelsMade, 3);
        EXPECT_TRUE(layoutLines(log).isEmpty());
        for (const auto &w : writes)
            EXPECT_EQ(w->count(), 0);
        // The end of a sync is reported even when the sync changed nothing.
        EXPECT_EQ(rig.syncs, 2);
    }
    {
        SCOPED_TRACE("a screen that moves gets its band moved, logged once");
        log.clear();
        Screen moved = wideScreen();
        // The three rectangles describe the same screen and have to move together. The band then
        // starts at 4512 + 100 = 4612.
        moved.geometry.frame.translate(100, 0);
        moved.geometry.visibleFrame.translate(100, 0);
        moved.nativeFrame.translate(100, 0);
        rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor(), moved});
        rig.surfaces.syncSurfaces();
        // The second sync finds the band already in place, so the log still holds a single line.
        rig.surfaces.syncSurfaces();
        EXPECT_EQ(rig.live(u"DP-2"_s)->panel->geometry(), QRect(4612, 0, 2400, 820));
        EXPECT_EQ(layoutLines(log),
            QStringList {
                u"Brevane layout: screenFrame={{4612, 0}, {2400, 1350}} windowFrame={{4612, 0}, {2400, 820}} notchH=24 level=101"_s});
        EXPECT_EQ(rig.panelsMade, 3);
    }
}

TEST(NotchSurfacesTest, NotchedScreenIsDrawnWithItsNotch)
{
    NotchSurfacesRig rig;
    Screen builtIn = NotchSurfacesRig::laptop();
    builtIn.geometry.safeAreaTop = 32;
    builtIn.geometry.auxiliaryTopLeftWidth = 650;
    builtIn.geometry.auxiliaryTopRightWidth = 640;
    rig.screens.setScreens({builtIn});
    rig.surfaces.syncSurfaces();

    const OverlaySurface *surface = rig.live(u"eDP-1"_s);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->panel->geometry(), QRect(0, 0, 1512, 820));
    // The notch is what the two areas beside it leave free: 1512 - 650 - 640 = 222 wide, and as
    // high as the safe area, 32.
    EXPECT_EQ(surface->collapsed, QSizeF(222, 32));
    // The hover zone matches the notch here, since 222 is more than the 200 used on screens
    // without one.
    EXPECT_EQ(surface->hoverWidth, 222);
    EXPECT_EQ(surface->layout.collapsedSize(), QSizeF(222, 32));
    // The notch is taller than the 24-point menu bar beside it.
    EXPECT_EQ(surface->layout.menuBarHeight(), 32);
    EXPECT_TRUE(surface->layout.notched());
    // No style was stored, so this is the default for a screen with a notch; without one the
    // default is quiet.
    EXPECT_EQ(surface->layout.style(), SurfaceStyle::tab);
    EXPECT_FALSE(surface->layout.revealing());
}

TEST(NotchSurfacesTest, NewPanelOnAQuietScreenShowsWhereItSitsFor2_5s)
{
    NotchSurfacesRig rig;
    // Stored before the panels are made, so the monitor's panel starts as a tab and has nothing to
    // reveal.
    rig.prefs.setStyle(SurfaceStyle::tab, NotchSurfacesRig::monitor());
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.syncSurfaces();
    // References into the surface records. After a screen has gone and come back, the record is
    // looked up by name again instead.
    LayoutModel &quiet = rig.live(u"eDP-1"_s)->layout;
    const LayoutModel &tab = rig.live(u"HDMI-A-1"_s)->layout;
    EXPECT_EQ(quiet.style(), SurfaceStyle::quiet);
    EXPECT_TRUE(quiet.revealing());
    EXPECT_EQ(tab.style(), SurfaceStyle::tab);
    EXPECT_FALSE(tab.revealing());

    rig.scheduler.advance(2.4);
    EXPECT_TRUE(quiet.revealing());
    // 2.4 + 0.1 reaches exactly 2.5 s, and a job due at that moment runs.
    rig.scheduler.advance(0.1);
    EXPECT_FALSE(quiet.revealing());

    {
        SCOPED_TRACE("a panel that stays, or comes back, does not reveal again");
        rig.surfaces.syncSurfaces();
        EXPECT_FALSE(quiet.revealing());
        // The laptop's panel retires here and is taken back two syncs later. The clock does not
        // move in between, so it is the same record and not a new panel with a reveal of its own.
        rig.screens.setScreens({NotchSurfacesRig::monitor()});
        rig.surfaces.syncSurfaces();
        rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
        rig.surfaces.syncSurfaces();
        EXPECT_FALSE(rig.live(u"eDP-1"_s)->layout.revealing());
        EXPECT_EQ(rig.scheduler.pendingCount(), 1); // the retire sweep alone
    }
    {
        SCOPED_TRACE("a panel that goes during its reveal takes the reveal's end with it");
        // Off releases the panel at once, so the quiet style set next has to make a new one, and
        // that one reveals.
        rig.prefs.setStyle(SurfaceStyle::off, NotchSurfacesRig::laptop());
        rig.surfaces.syncSurfaces();
        rig.prefs.setStyle(SurfaceStyle::quiet, NotchSurfacesRig::laptop());
        rig.surfaces.syncSurfaces();
        EXPECT_TRUE(rig.live(u"eDP-1"_s)->layout.revealing());
        rig.prefs.setStyle(SurfaceStyle::off, NotchSurfacesRig::laptop());
        rig.surfaces.syncSurfaces();
        // Five seconds pass both the 2.5 s end of the reveal and the 3 s sweep.
        rig.scheduler.advance(5); // would touch the released record if it still ran
        EXPECT_EQ(rig.live(u"eDP-1"_s), nullptr);
    }
}

TEST(NotchSurfacesTest, StyleOffTakesThePanelAwayAtOnceAndBackMakesANewOne)
{
    NotchSurfacesRig rig;
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.syncSurfaces();
    // A QPointer turns null when its window is destroyed, which tells a destroyed panel from one
    // that is only hidden.
    const QPointer<QQuickWindow> first = rig.live(u"HDMI-A-1"_s)->panel.get();

    rig.prefs.setStyle(SurfaceStyle::off, NotchSurfacesRig::monitor());
    rig.surfaces.syncSurfaces();
    EXPECT_EQ(rig.live(u"HDMI-A-1"_s), nullptr);
    // A panel turned off is not kept for later as that of an unplugged screen is; it skips the
    // retiring list.
    EXPECT_EQ(rig.retiring(u"HDMI-A-1"_s), nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(rig.live(u"eDP-1"_s), nullptr);
    EXPECT_EQ(rig.scheduler.pendingCount(), 1); // the laptop's reveal; no sweep

    rig.prefs.setStyle(SurfaceStyle::tab, NotchSurfacesRig::monitor());
    rig.surfaces.syncSurfaces();
    const OverlaySurface *again = rig.live(u"HDMI-A-1"_s);
    ASSERT_NE(again, nullptr);
    // Two panels from the first sync and one made on the way back.
    EXPECT_EQ(rig.panelsMade, 3);
    EXPECT_TRUE(again->panel->isVisible());
    EXPECT_EQ(again->layout.style(), SurfaceStyle::tab);
    EXPECT_EQ(again->panel->geometry(), QRect(1512, 0, 3000, 820));

    {
        SCOPED_TRACE("only a stored \"off\" keeps a screen bare; quiet and tab give it a panel");
        rig.prefs.setStyle(SurfaceStyle::quiet, NotchSurfacesRig::monitor());
        rig.surfaces.syncSurfaces();
        EXPECT_NE(rig.live(u"HDMI-A-1"_s), nullptr);
        EXPECT_EQ(rig.live(u"HDMI-A-1"_s)->layout.style(), SurfaceStyle::quiet);
        // A change between tab and quiet only writes the layout's style; the window stays.
        EXPECT_EQ(rig.panelsMade, 3);
    }
}

TEST(NotchSurfacesTest, ScreenThatGoesRetiresItsPanelAndSweepsIt3sLater)
{
    NotchSurfacesRig rig;
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.syncSurfaces();
    // Three seconds are past the 2.5 s reveals, so their jobs no longer mix with the sweep timed
    // below.
    rig.scheduler.advance(3); // the reveals end
    const QPointer<QQuickWindow> monitorPanel = rig.live(u"HDMI-A-1"_s)->panel.get();
    monitorPanel->setFlag(Qt::WindowTransparentForInput, false); // as if the pointer had opened it

    rig.screens.setScreens({NotchSurfacesRig::laptop()});
    rig.surfaces.syncSurfaces();
    {
        SCOPED_TRACE("unplugged: hidden and click-through at once, kept for 3 s");
        EXPECT_EQ(rig.live(u"HDMI-A-1"_s), nullptr);
        ASSERT_NE(rig.retiring(u"HDMI-A-1"_s), nullptr);
        // Opacity 0 alone would leave an unseen window catching clicks, so the panel must also let
        // the pointer through.
        EXPECT_EQ(monitorPanel->opacity(), 0.0);
        EXPECT_TRUE(clickThrough(*monitorPanel));
        rig.scheduler.advance(2.9);
        EXPECT_FALSE(monitorPanel.isNull());
    }
    {
        SCOPED_TRACE("plugged back within 3 s: the same panel, opaque again");
        rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
        rig.surfaces.syncSurfaces();
        ASSERT_NE(rig.live(u"HDMI-A-1"_s), nullptr);
        EXPECT_EQ(rig.live(u"HDMI-A-1"_s)->panel.get(), monitorPanel.data());
        EXPECT_EQ(monitorPanel->opacity(), 1.0);
        EXPECT_TRUE(rig.surfaces.retiringSurfaces().empty());
        EXPECT_EQ(rig.panelsMade, 2);
        // The clock is now at 2.9 + 1 = 3.9 s after the retirement, past the 3 s at which the
        // first sweep was due. That sweep must not touch a panel that is live again.
        rig.scheduler.advance(1); // the sweep finds nothing to do
        EXPECT_FALSE(monitorPanel.isNull());
    }
    {
        SCOPED_TRACE("gone for good: destroyed 3.0 s after the last retirement");
        rig.screens.setScreens({NotchSurfacesRig::laptop()});
        rig.surfaces.syncSurfaces();
        // The second retirement gets a full 3 s of its own: still there at 2.999 s, gone 0.001 s
        // later.
        rig.scheduler.advance(2.999);
        EXPECT_FALSE(monitorPanel.isNull());
        rig.scheduler.advance(0.001);
        EXPECT_TRUE(monitorPanel.isNull());
        EXPECT_TRUE(rig.surfaces.retiringSurfaces().empty());
        EXPECT_NE(rig.live(u"eDP-1"_s), nullptr);
    }
    {
        SCOPED_TRACE("back after the sweep: a new panel");
        rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
        rig.surfaces.syncSurfaces();
        // The swept panel cannot be taken back, so this is the third one made after the first two.
        EXPECT_EQ(rig.panelsMade, 3);
    }
}

TEST(NotchSurfacesTest, SweepWaitsForAPendingResync)
{
    NotchSurfacesRig rig;
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.syncSurfaces();
    rig.screens.setScreens({NotchSurfacesRig::laptop()});
    rig.surfaces.syncSurfaces();
    // Retired at 0 s on this test's clock, so its sweep is due at 3.0 s.
    const QPointer<QQuickWindow> retired = rig.retiring(u"HDMI-A-1"_s)->panel.get();

    // A screen change at 2.8 s: its resync is due at 3.3 s, after the sweep.
    rig.scheduler.advance(2.8);
    rig.surfaces.screensChanged();
    // The clock reaches 3.0 s, when the sweep falls due with the resync still to come. The coming
    // resync might want the panel back, so the sweep is put off.
    rig.scheduler.advance(0.2);
    EXPECT_FALSE(retired.isNull()) << "swept although a resync was pending";
    rig.scheduler.advance(0.3);
    // Two syncs by hand and the postponed one at 3.3 s. The monitor is still missing then, so the
    // panel stays retired.
    EXPECT_EQ(rig.syncs, 3);
    EXPECT_FALSE(retired.isNull());
    // The postponed sweep runs 3.0 s after the first one was due.
    rig.scheduler.advance(2.69);
    EXPECT_FALSE(retired.isNull());
    // 3.3 + 2.69 + 0.01 = 6.0 s, which is 3.0 s after the first sweep was due.
    rig.scheduler.advance(0.01);
    EXPECT_TRUE(retired.isNull());
}

TEST(NotchSurfacesTest, BurstOfScreenChangesResyncsOnce0_5sAfterTheLast)
{
    NotchSurfacesRig rig;
    rig.surfaces.syncSurfaces();
    ASSERT_EQ(rig.syncs, 1);
    // Changing the fake screens does not sync by itself; the screensChanged calls below ask for
    // it.
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.screensChanged();
    rig.scheduler.advance(0.3);
    rig.surfaces.screensChanged();
    rig.scheduler.advance(0.3);
    rig.surfaces.screensChanged();
    // The changes came at 0, 0.3 and 0.6 s, each one starting the 0.5 s wait again, so the resync
    // is due at 1.1 s. This stops at 1.09 s.
    rig.scheduler.advance(0.49);
    EXPECT_EQ(rig.syncs, 1);
    EXPECT_EQ(rig.live(u"HDMI-A-1"_s), nullptr);
    rig.scheduler.advance(0.02);
    EXPECT_EQ(rig.syncs, 2);
    EXPECT_NE(rig.live(u"HDMI-A-1"_s), nullptr);
    // The waits started by the first two changes are long past by now, and neither has caused a
    // sync of its own.
    rig.scheduler.advance(5);
    EXPECT_EQ(rig.syncs, 2);
}

TEST(NotchSurfacesTest, FullScreenWindowOfAnotherProcessCoversItsScreenOnly)
{
    NotchSurfacesRig rig;
    {
        SCOPED_TRACE("without panels the window list is not read");
        rig.screens.setScreens({});
        rig.surfaces.syncSurfaces();
        // Called directly as well as through the sync, since neither way should read the list when
        // there is no panel to cover.
        rig.surfaces.checkFullScreen();
        EXPECT_EQ(rig.windowList.reads, 0);
    }
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    const auto ownPID = qint32(QCoreApplication::applicationPid());
    // Window bounds use the downward y of the window system, so the monitor starts at y 0 here
    // although its frame has y 982 - 1600 = -618.
    const QRectF monitorNative(1512, 0, 3000, 1600);
    // Neither row may cover a screen: the first fills the monitor but belongs to this process, and
    // the second is another process's window but too small.
    rig.windowList.rows = {
        {.layer = 0, .bounds = monitorNative, .ownerPID = ownPID, .alpha = 1.0},
        {.layer = 0, .bounds = QRectF(0, 0, 800, 600), .ownerPID = ownPID + 1, .alpha = 1.0},
    };
    rig.surfaces.syncSurfaces();
    EXPECT_EQ(rig.windowList.reads, 1) << "every resync checks once";
    EXPECT_FALSE(rig.live(u"HDMI-A-1"_s)->layout.fullScreenCovered()) << "our own window covers nothing";

    // Another application goes full screen on the monitor; the change settles late.
    rig.surfaces.fullScreenMayHaveChanged();
    // Advancing by zero runs the look that is due at once. The full-screen window is added only
    // after it, as if the window system were slow.
    rig.scheduler.advance(0);
    EXPECT_EQ(rig.windowList.reads, 2);
    rig.windowList.rows.append(
        FullScreenCover::Window {.layer = 0, .bounds = monitorNative, .ownerPID = ownPID + 1, .alpha = 1.0});
    rig.scheduler.advance(0.69);
    EXPECT_FALSE(rig.live(u"HDMI-A-1"_s)->layout.fullScreenCovered());
    // 0.69 + 0.01 reaches the second look at 0.7 s, the first one to find the new window.
    rig.scheduler.advance(0.01);
    EXPECT_EQ(rig.windowList.reads, 3);
    EXPECT_TRUE(rig.live(u"HDMI-A-1"_s)->layout.fullScreenCovered());
    EXPECT_FALSE(rig.live(u"eDP-1"_s)->layout.fullScreenCovered());
    // The third and last look comes at 0.7 + 0.9 = 1.6 s.
    rig.scheduler.advance(0.9);
    EXPECT_EQ(rig.windowList.reads, 4);

    {
        SCOPED_TRACE("a new burst replaces the pending looks");
        rig.surfaces.fullScreenMayHaveChanged();
        rig.scheduler.advance(0.5);
        rig.surfaces.fullScreenMayHaveChanged();
        rig.scheduler.advance(10);
        // Four reads so far, one immediate look of the first burst, and three of the second. The
        // looks at 0.7 and 1.6 s of the first burst are dropped; otherwise there would be ten.
        EXPECT_EQ(rig.windowList.reads, 4 + 1 + 3);
    }
    {
        SCOPED_TRACE("leaving full screen uncovers it");
        // Takes out the other application's window, which was appended last, and leaves the two
        // rows that cover nothing.
        rig.windowList.rows.removeLast();
        NotifyCounter writes;
        writes.watch(rig.live(u"eDP-1"_s)->layout);
        rig.surfaces.checkFullScreen();
        EXPECT_FALSE(rig.live(u"HDMI-A-1"_s)->layout.fullScreenCovered());
        // The laptop was not covered before either, so its layout must not be written to.
        EXPECT_EQ(writes.count(), 0);
    }
}

TEST(NotchSurfacesTest, SyncEndsWithTheFullScreenCheckThenTheHoverRun)
{
    NotchSurfacesRig rig;
    QStringList order;
    // The window fills the laptop screen and belongs to another process, so the check has to find
    // it covered.
    rig.windowList.rows = {{.layer = 0, .bounds = QRectF(0, 0, 1512, 982), .ownerPID = 1, .alpha = 1.0}};
    rig.surfaces.onSynced = [&] {
        // Records the state as the callback sees it. If it ran before the full-screen check, the
        // entry would read "not covered".
        order << (rig.live(u"eDP-1"_s)->layout.fullScreenCovered() ? u"covered"_s : u"not covered"_s);
    };
    rig.surfaces.syncSurfaces();
    EXPECT_EQ(order, QStringList {u"covered"_s});
}

TEST(NotchSurfacesTest, HideFromCaptureReachesEveryPanelAndReplacesOneThatKeptItsState)
{
    NotchSurfacesRig rig;
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor()});
    rig.surfaces.syncSurfaces();
    const auto hidden = [](const OverlaySurface *surface) {
        return qobject_cast<KeyablePanel *>(surface->panel.get())->hiddenFromCapture();
    };
    EXPECT_TRUE(hidden(rig.live(u"eDP-1"_s))) << "new panels follow the setting, on by default";
    // Leaves one live and one retiring panel, because the setting has to reach both: a retiring
    // panel can come back.
    rig.screens.setScreens({NotchSurfacesRig::laptop()});
    rig.surfaces.syncSurfaces();
    ASSERT_NE(rig.retiring(u"HDMI-A-1"_s), nullptr);

    {
        SCOPED_TRACE("no readable state (X11): recorded, nothing replaced");
        LogCapture log;
        rig.surfaces.applyHideFromCapture(false);
        EXPECT_FALSE(hidden(rig.live(u"eDP-1"_s)));
        EXPECT_FALSE(hidden(rig.retiring(u"HDMI-A-1"_s)));
        EXPECT_EQ(rig.panelsMade, 2);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // applyHideFromCapture above only changed panels that existed. The stored setting is what the
    // new panel for DP-2 follows.
    rig.settings.setHideFromCapture(false);
    rig.screens.setScreens({NotchSurfacesRig::laptop(), NotchSurfacesRig::monitor(), wideScreen()});
    rig.surfaces.syncSurfaces();
    EXPECT_FALSE(hidden(rig.live(u"DP-2"_s)));

    {
        SCOPED_TRACE("the window system says the state took: nothing replaced");
        // Stands in for the window system's answer: 0 says the window is kept out of captures, 1
        // that it can still be captured.
        rig.surfaces.sharingStateForTesting = [](const QWindow &) { return 0; };
        rig.surfaces.applyHideFromCapture(true);
        // Two panels at first and one for DP-2; the monitor came back from retiring without a new
        // one.
        EXPECT_EQ(rig.panelsMade, 3);
    }
    {
        SCOPED_TRACE("a panel kept capturable is replaced, keeping frame, alpha, click-through and content");
        // The record outlives the swap and only its panel is replaced, so this reference serves
        // before and after it.
        OverlaySurface &surface = *rig.live(u"HDMI-A-1"_s);
        const QPointer<QQuickWindow> old = surface.panel.get();
        old->setFlag(Qt::WindowTransparentForInput, false);
        // A value that a new panel would not have, so finding 0.5 afterwards shows that it was
        // carried over.
        old->setOpacity(0.5);
        // Read now because the old window is gone by the time the log line is compared.
        const WId oldNumber = old->winId();
        // Only the old window reports 1. Its replacement and the other panels report 0, so just
        // one panel is made anew.
        rig.surfaces.sharingStateForTesting = [&](const QWindow &window) { return &window == old ? 1 : 0; };
        LogCapture log;
        rig.surfaces.applyHideFromCapture(true);
        EXPECT_EQ(rig.panelsMade, 4);
        EXPECT_TRUE(old.isNull());
        const QQuickWindow &fresh = *surface.panel;
        EXPECT_EQ(fresh.geometry(), QRect(1512, 0, 3000, 820));
        EXPECT_EQ(fresh.opacity(), 0.5);
        EXPECT_FALSE(clickThrough(fresh));
        EXPECT_TRUE(fresh.isVisible());
        EXPECT_TRUE(hidden(&surface));
        // Click-through is left out of the comparison because it was turned off above and that
        // choice has to survive.
        const Qt::WindowFlags kept = KeyablePanel::kFlags & ~Qt::WindowFlags(Qt::WindowTransparentForInput);
        EXPECT_EQ(fresh.flags() & kept, kept);
        EXPECT_EQ(log.lines(),
            QStringList {
                u"the window system kept window %1 capturable; replaced it with %2, window server now 0"_s
                    .arg(QString::number(oldNumber), QString::number(fresh.winId()))});
    }
}

// The real notch view in a real panel, over the record's layout and the shared models.
TEST(NotchSurfacesTest, NotchPanelHostsTheNotchViewAcrossTheWholeBand)
{
    NotchViewRig views;
    NotchSurfacesRig rig;
    int liveMade = 0;
    const NotchViewModels models {
        .activity = &views.activity,
        .settings = &views.settings,
        .nowPlaying = &views.nowPlaying,
        .aiStore = &views.aiStore,
        .live = [&]() -> LiveActivityModel & {
            ++liveMade;
            return views.live;
        },
    };
    rig.settings.setHideFromCapture(false);
    // A second NotchSurfaces over the rig's fakes, with a factory for real panels. The rig's own
    // one is not synced here, so the windows looked at come from this one.
    NotchSurfaces surfaces(rig.screens, rig.prefs, rig.settings, rig.windowList, rig.overlay, rig.scheduler,
        [&](OverlaySurface &surface) { return makeNotchPanel(views.qml.engine(), surface, models, false); });
    // Starts before the sync, so that messages from loading the view are caught and can be printed
    // if there is no root object.
    LogCapture log;
    surfaces.syncSurfaces();
    // A new view is made over its laid-out record: nothing in it springs or
    // fades into place, seen or unseen (each would draw frames at launch).
    const auto running = [&] {
        QStringList names;
        const QQuickItem *root =
            qobject_cast<KeyablePanel *>(surfaces.surfaces().at(u"eDP-1"_s)->panel.get())->rootObject();
        // Animations are objects and not items, so the search covers QObject at every depth. The
        // class is matched by name, as it is not part of Qt's public headers.
        for (const QObject *object : root->findChildren<QObject *>())
            if (object->inherits("QQuickAbstractAnimation") && object->property("running").toBool())
                names << object->objectName() + u'/' + QString::fromLatin1(object->metaObject()->className());
        return names.join(u", "_s).toStdString();
    };
    // Checked once before the view has settled and once after. An unexpected animation is named in
    // the failure, since the strings are compared.
    EXPECT_EQ(running(), "");
    views.settle();
    EXPECT_EQ(running(), "");

    OverlaySurface &surface = *surfaces.surfaces().at(u"eDP-1"_s);
    auto *panel = qobject_cast<KeyablePanel *>(surface.panel.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->hiddenFromCapture());
    EXPECT_EQ(panel->flags() & KeyablePanel::kFlags, KeyablePanel::kFlags);
    EXPECT_EQ(panel->color(), QColor(Qt::transparent));
    QQuickItem *view = panel->rootObject();
    ASSERT_NE(view, nullptr) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(liveMade, 1);
    // The view is bound to the record's own layout and not to a copy, which is how the writes
    // below reach it.
    EXPECT_EQ(view->property("layout").value<QObject *>(), &surface.layout);
    EXPECT_EQ(view->size(), QSizeF(1512, 820));
    EXPECT_EQ(view->property("content").toString(), u"resting"_s);
    // Quiet screen: the new panel shows its notch shape while it reveals, from its first frame.
    EXPECT_EQ(view->property("restingContent").toString(), u"shape"_s);
    EXPECT_EQ(view->findChild<QQuickItem *>(u"notchShape"_s)->opacity(), 1.0);

    surface.layout.setHovering(true);
    // The content follows in the same call, with no event loop in between.
    EXPECT_EQ(view->property("content").toString(), u"panel"_s);
    // Ends the 2.5 s reveal. What the quiet screen would show at rest turns to nothing, even while
    // the open panel is on show.
    rig.scheduler.advance(2.5);
    EXPECT_EQ(view->property("restingContent").toString(), u"none"_s);
    EXPECT_TRUE(log.lines().filter(u"Brevane notch: "_s).isEmpty());
}

} // namespace
} // namespace brevane
