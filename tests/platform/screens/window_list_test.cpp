/*
 * Checks which X11 windows count as covering a screen. One test shows the answers without a usable
 * display; the other starts a virtual display with openbox, opens one window and changes its
 * state, opacity, owner, desktop and visibility with command-line tools. Its blocks depend on
 * their order: the window stays full screen from the transparency block on, and the blocks after
 * it put back what the next one relies on, until the last two minimise the window and stop the
 * display.
 */
#include "platform/screens/window_list.h"
#include "platform/screens/window_list_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kLostLine = u"Brevane: the X11 display went away; full-screen windows are no longer detected"_s;

TEST(WindowListTest, WithoutX11NothingIsCovered)
{
    // The tests draw offscreen: whatever $DISPLAY says, its windows are not ours to weigh.
    LogCapture log;
    const std::unique_ptr<WindowList> list = makeSystemWindowList();
    EXPECT_FALSE(list->isCovered(QRectF(0, 0, 1512, 982)));
    EXPECT_TRUE(list->windows().isEmpty());
    // The whole log is compared, so the two queries above must not add lines of their own.
    EXPECT_EQ(log.lines(),
        QStringList {u"Brevane: no X11 window list here; full-screen windows are not detected"_s});

    X11WindowList nowhere("brevane-no-such-host/unix:65432");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_TRUE(nowhere.windows().isEmpty());
}

TEST(WindowListTest, FullScreenWindowUnderARealWindowManager)
{
    if (const QString missing = X11Session::missingTool(
            {u"Xvfb"_s, u"openbox"_s, u"wmctrl"_s, u"xmessage"_s, u"xprop"_s, u"xdotool"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    // Has to be declared before the session: locals are destroyed in reverse order, so the folder
    // outlives the session object.
    const TempHome home; // openbox and the tools keep their files here
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    X11WindowList list(session.display());
    ASSERT_TRUE(list.isConnected());

    const QRectF screen(0, 0, 1512, 982);
    const QString title = u"Brevane cover test"_s;
    session.spawn(u"xmessage"_s, {u"-title"_s, title, u"A window to cover the screen with"_s});
    // openbox now and then drops the first map request of a new window: map it
    // again until the window manager has taken it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looks first, so a window already taken is not mapped again.
            if (list.windows().size() == 1)
                return true;
            (void)session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title, u"windowmap"_s});
            return list.windows().size() == 1;
        },
        X11Session::kWaitMs));
    const FullScreenCover::Window window = list.windows().first();
    EXPECT_EQ(window.layer, 0);
    // The toolkit sets no _NET_WM_PID: the window is nobody's, so not ours.
    EXPECT_EQ(window.ownerPID, 0);
    // No opacity has been set yet, and that reads as fully opaque.
    EXPECT_EQ(window.alpha, 1.0);
    EXPECT_LT(window.bounds.width(), screen.width());
    // The starting point for the blocks below: an ordinary window leaves the screen uncovered.
    EXPECT_FALSE(list.isCovered(screen));

    const auto state = [&](const char *change) {
        return session.run(u"wmctrl"_s, {u"-r"_s, title, u"-b"_s, QString::fromLatin1(change)});
    };
    // xprop needs the format spelled out for a property it doesn't know: 32c is a 32-bit cardinal,
    // written in decimal.
    const auto setProperty = [&](const char *name, quint32 value) {
        return session.run(u"xprop"_s,
            {u"-name"_s, title, u"-f"_s, QString::fromLatin1(name), u"32c"_s, u"-set"_s,
                QString::fromLatin1(name), QString::number(value)});
    };

    {
        SCOPED_TRACE("full screen covers the screen, and only that screen");
        ASSERT_TRUE(state("add,fullscreen"));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
        EXPECT_EQ(list.windows().first().bounds, screen);
        EXPECT_FALSE(list.isCovered(QRectF(1512, 0, 1920, 1080)));
    }
    {
        SCOPED_TRACE("leaving full screen uncovers it");
        ASSERT_TRUE(state("remove,fullscreen"));
        EXPECT_TRUE(waitUntil([&] { return !list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a fully transparent full-screen window covers nothing");
        ASSERT_TRUE(state("add,fullscreen"));
        // Wait for cover first; otherwise the later check for no cover could pass before the
        // window had become full screen.
        ASSERT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
        ASSERT_TRUE(setProperty("_NET_WM_WINDOW_OPACITY", 0));
        EXPECT_TRUE(waitUntil([&] { return !list.isCovered(screen); }, X11Session::kWaitMs));
        // Opacity runs over the full 32-bit range, so this is fully opaque again.
        ASSERT_TRUE(setProperty("_NET_WM_WINDOW_OPACITY", 0xFFFFFFFF));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a window of this process never covers a screen");
        const auto ownPID = quint32(QCoreApplication::applicationPid());
        ASSERT_TRUE(setProperty("_NET_WM_PID", ownPID));
        // The new owner has to be visible in the list before the cover is checked, since the
        // window still covers the screen until then.
        EXPECT_TRUE(waitUntil(
            [&] { return !list.windows().isEmpty() && list.windows().first().ownerPID == qint32(ownPID); },
            X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
        // One more than our own number is enough to make it someone else's; the process need not
        // exist.
        ASSERT_TRUE(setProperty("_NET_WM_PID", ownPID + 1));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a full-screen window on another desktop is off screen");
        // Desktops are numbered from 0, so this is the second one.
        ASSERT_TRUE(session.run(u"wmctrl"_s, {u"-r"_s, title, u"-t"_s, u"1"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.windows().isEmpty(); }, X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
        ASSERT_TRUE(session.run(u"wmctrl"_s, {u"-r"_s, title, u"-t"_s, u"0"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a minimised full-screen window is off screen");
        ASSERT_TRUE(session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title, u"windowminimize"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.windows().isEmpty(); }, X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
    }
    {
        SCOPED_TRACE("the display going away leaves an empty list, logged once");
        session.stopAll();
        // The capture starts after the display has gone, so what it holds comes from the two
        // queries below, which together may log just one line.
        LogCapture log;
        EXPECT_TRUE(list.windows().isEmpty());
        EXPECT_FALSE(list.isCovered(screen));
        EXPECT_EQ(log.lines(), QStringList {kLostLine});
    }
}

} // namespace
} // namespace brevane
