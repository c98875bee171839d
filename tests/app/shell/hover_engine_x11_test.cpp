#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/shell/hover_engine.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/surface/display_prefs.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/notifications/notification_center.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/screens/screens_qt.h"
#include "platform/screens/window_list.h"
#include "tests/fakes/fake_overlay_windows.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Counts the presses that reach a window.
class PressCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
    int presses = 0;
};

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

// The server makes raw motion (what the pointer monitor listens to) only of
// relative moves, as of a real mouse: place the pointer next to the spot, then
// move it there by one pixel.
bool moveTo(int x, int y)
{
    return xdotool({u"mousemove"_s, QString::number(x - 1), QString::number(y)})
        && xdotool({u"mousemove_relative"_s, u"1"_s, u"0"_s});
}

bool clickThrough(const QQuickWindow &window)
{
    return window.flags().testFlag(Qt::WindowTransparentForInput);
}

// The shell's panels and hover engine on a real X display, with the real
// screens, pointer, drag clipboard, window list and clock, as under a compositor.
void runOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    NotificationCenter notifications;
    SettingsModel settings(defaults, notifications);
    DisplayPrefs prefs(defaults);
    QtScreens screens(dir.filePath(u"no-drm"_s));
    const std::unique_ptr<WindowList> windowList = makeSystemWindowList();
    ActivityModel activity(systemScheduler());
    const std::unique_ptr<PointerMonitor> pointer = makeSystemPointerMonitor();
    const std::unique_ptr<DragPasteboard> drag = makeSystemDragPasteboard();
    // Bare panels draw nothing: shaped to that, no click would reach them.
    FakeOverlayWindows compositing;
    NotchSurfaces surfaces(screens, prefs, settings, *windowList, compositing, systemScheduler(),
        [](OverlaySurface &) { return std::make_unique<KeyablePanel>(); });
    HoverEngine engine(
        surfaces, *pointer, *drag, settings, activity, [] { return QList<LiveActivityKind> {}; },
        systemScheduler());
    surfaces.onSynced = [&] { engine.updateSurfaceHover(false, false); };

    ASSERT_TRUE(moveTo(100, 700));
    surfaces.syncSurfaces();
    ASSERT_EQ(surfaces.surfaces().size(), std::size_t(1));
    OverlaySurface &surface = *surfaces.surfaces().begin()->second;
    QQuickWindow &panel = *surface.panel;
    engine.installMouseMonitors();
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }, X11Session::kWaitMs));
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 1512, 820));
    PressCounter counter;
    panel.installEventFilter(&counter);

    {
        SCOPED_TRACE("at rest the band lets clicks through to what is below");
        ASSERT_TRUE(moveTo(300, 400));
        ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
        EXPECT_FALSE(waitUntil([&] { return counter.presses > 0; }, 1000));
        EXPECT_TRUE(clickThrough(panel));
        EXPECT_FALSE(surface.layout.hovering());
    }
    {
        SCOPED_TRACE("the pointer on the notch opens the panel, which then takes clicks");
        ASSERT_TRUE(moveTo(756, 5));
        EXPECT_TRUE(waitUntil(
            [&] { return surface.layout.hovering() && !clickThrough(panel) && activity.hovering(); },
            X11Session::kWaitMs));
        ASSERT_TRUE(moveTo(800, 200));
        ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
        EXPECT_TRUE(waitUntil([&] { return counter.presses == 1; }, X11Session::kWaitMs));
        EXPECT_TRUE(surface.layout.hovering());
    }
    {
        SCOPED_TRACE("leaving closes it, click-through again");
        ASSERT_TRUE(moveTo(100, 700));
        EXPECT_TRUE(waitUntil(
            [&] { return !surface.layout.hovering() && clickThrough(panel) && !activity.hovering(); },
            X11Session::kWaitMs));
        ASSERT_TRUE(moveTo(300, 400));
        ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
        EXPECT_FALSE(waitUntil([&] { return counter.presses > 1; }, 1000));
    }
    panel.removeEventFilter(&counter);
}

// This process draws offscreen; the panels need an application on the display.
TEST(HoverEngineX11Test, PointerOnTheNotchOpensARealPanel)
{
    runOnAnX11Display(runOnTheDisplay, {u"xdotool"_s});
}

} // namespace
} // namespace brevane
