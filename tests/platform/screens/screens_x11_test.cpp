/*
 * Follows top panels and work areas on a real X11 display divided into two monitors.
 * runOnAnX11Display gets the monitor setup and the test body as functions; the body listens to
 * QtScreens while a separate X11 client makes a panel and rewrites properties. Because those
 * changes reach Qt through events, each changed inset is polled for, and the left monitor is
 * checked to have kept its 0.
 */
#include "platform/screens/screens_qt.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Two monitors side by side on one wide screen, as Qt sees them through RandR.
void splitIntoTwoMonitors(X11Session &session)
{
    // LEFT takes the display's one output and RIGHT has none. The second offset of 1512 puts it
    // directly beside the first, and together they fill the 3024 pixels.
    ASSERT_TRUE(
        session.run(u"xrandr"_s, {u"--setmonitor"_s, u"LEFT"_s, u"1512/400x982/260+0+0"_s, u"screen"_s}));
    ASSERT_TRUE(
        session.run(u"xrandr"_s, {u"--setmonitor"_s, u"RIGHT"_s, u"1512/400x982/260+1512+0"_s, u"none"_s}));
}

double insetOf(const QtScreens &screens, const QString &name)
{
    // -1 marks a screen that isn't there, so it can't pass for one without a strip.
    const std::optional<Screen> screen = screens.screen(name);
    return screen ? screen->topInset : -1;
}

void panelsOnOneMonitor()
{
    const QTemporaryDir drm;
    QtScreens screens(drm.path());
    ASSERT_EQ(screens.screens().size(), 2);
    EXPECT_EQ(insetOf(screens, u"LEFT"_s), 0);
    EXPECT_EQ(insetOf(screens, u"RIGHT"_s), 0);
    QStringList changed;
    QObject::connect(
        &screens, &Screens::screenChanged, &screens, [&](const QString &name) { changed.append(name); });

    X11TestClient panels(qgetenv("DISPLAY"));
    ASSERT_TRUE(panels.isConnected());
    {
        // The left one changes too: the window manager's one work area, from which Qt takes each
        // screen's available area, lost its top on both.
        SCOPED_TRACE("a top panel appears over the right monitor: only that one has a strip");
        const quint32 panel = panels.createTopPanel(QRect(1512, 0, 1512, 40), 0x336699);
        EXPECT_TRUE(waitUntil([&] { return insetOf(screens, u"RIGHT"_s) == 40; }, X11Session::kWaitMs));
        EXPECT_EQ(insetOf(screens, u"LEFT"_s), 0);
        EXPECT_TRUE(changed.contains(u"RIGHT"_s));
        EXPECT_EQ(screens.screen(u"RIGHT"_s)->notchOrigin(), QPointF(1512, 40));

        SCOPED_TRACE("the panel shrinks its strut");
        // The third value is the top strut, 28. The pair 1512 and 3023 is its horizontal span with
        // both ends included (1512 + 1512 - 1), which keeps it on the right monitor.
        panels.setCardinals(panel, "_NET_WM_STRUT_PARTIAL", {0, 0, 28, 0, 0, 0, 0, 0, 1512, 3023, 0, 0});
        EXPECT_TRUE(waitUntil([&] { return insetOf(screens, u"RIGHT"_s) == 28; }, X11Session::kWaitMs));

        SCOPED_TRACE("the panel goes");
        panels.destroyWindow(panel);
        EXPECT_TRUE(waitUntil([&] { return insetOf(screens, u"RIGHT"_s) == 0; }, X11Session::kWaitMs));
        EXPECT_EQ(insetOf(screens, u"LEFT"_s), 0);
    }
    {
        SCOPED_TRACE("a desktop that tells each monitor's work area, as mutter does");
        // Four numbers a monitor: x, y, width, height. The right one starts at y 32 and is 950
        // high, 982 - 32.
        panels.setCardinals(panels.root(), "_GTK_WORKAREAS_D0", {0, 0, 1512, 982, 1512, 32, 1512, 950});
        EXPECT_TRUE(waitUntil([&] { return insetOf(screens, u"RIGHT"_s) == 32; }, X11Session::kWaitMs));
        EXPECT_EQ(insetOf(screens, u"LEFT"_s), 0);
        panels.setCardinals(panels.root(), "_GTK_WORKAREAS_D0", {0, 0, 1512, 982, 1512, 0, 1512, 982});
        EXPECT_TRUE(waitUntil([&] { return insetOf(screens, u"RIGHT"_s) == 0; }, X11Session::kWaitMs));
    }
}

TEST(QtScreensX11Test, ATopPanelMovesOnlyItsOwnMonitorAndIsFollowed)
{
    runOnAnX11Display(panelsOnOneMonitor, {u"xrandr"_s}, splitIntoTwoMonitors, QSize(3024, 982));
}

} // namespace
} // namespace brevane
