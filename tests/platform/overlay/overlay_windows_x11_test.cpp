/*
 * Checks that the overlay's compositing state follows who owns the screen's compositing selection
 * on a private X server. Test clients take and lose the selection over their own connections, and
 * the overlay has to notice through its event loop, which waitUntil keeps running. The blocks of
 * the first test share one overlay and one running count of changes, so they depend on their
 * order.
 */
#include "platform/overlay/overlay_windows_x11.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A private display without a window manager, where the test plays the
// compositing manager by taking its selection (or runs a real one).
class X11OverlayWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here also keeps the test body from running, so no test meets a session that was
        // not started.
        if (const QString missing = X11Session::missingTool({u"Xvfb"_s}); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(session.start(QSize(640, 480), false)) << "Xvfb did not come up";
    }

    X11Session session;
};

TEST_F(X11OverlayWindowsTest, FollowsTheScreensCompositingManagerAsItStartsAndEnds)
{
    X11OverlayWindows overlay(session.display());
    ASSERT_TRUE(overlay.isConnected());
    EXPECT_FALSE(overlay.compositing()) << "a bare X server draws windows as they are";
    // Never reset: each start and each end of a manager adds one, so the expected totals run 1, 2,
    // 4, 6.
    int changes = 0;
    QObject::connect(&overlay, &OverlayWindows::compositingChanged, [&] { ++changes; });

    {
        SCOPED_TRACE("another screen's manager does not draw this one");
        X11TestClient other(session.display());
        // The suffix is the screen number and this display is watched as screen 0. Nothing should
        // happen, so the wait is expected to use up its 300 ms.
        other.takeSelection(other.createWindow(), "_NET_WM_CM_S1");
        EXPECT_FALSE(waitUntil([&] { return changes > 0; }, 300));
    }
    {
        SCOPED_TRACE("a manager takes the selection, and ends with its connection");
        // Held by pointer so that the connection can be closed in the middle of the block; the X
        // server then drops the client's window and with it the selection.
        auto manager = std::make_unique<X11TestClient>(session.display());
        manager->takeSelection(manager->createWindow(), "_NET_WM_CM_S0");
        EXPECT_TRUE(waitUntil([&] { return overlay.compositing(); }));
        EXPECT_EQ(changes, 1);

        // This one connects after the selection was taken and gets no event for it, so it must ask
        // for the current owner itself.
        X11OverlayWindows later(session.display());
        EXPECT_TRUE(later.compositing()) << "a manager already running counts from the start";

        manager.reset();
        EXPECT_TRUE(waitUntil([&] { return !overlay.compositing(); }));
        EXPECT_EQ(changes, 2);
    }
    {
        SCOPED_TRACE("a manager whose selection window is destroyed has ended");
        X11TestClient manager(session.display());
        const quint32 window = manager.createWindow();
        manager.takeSelection(window, "_NET_WM_CM_S0");
        EXPECT_TRUE(waitUntil([&] { return overlay.compositing(); }));
        // The client stays connected here; losing the owner window alone has to count as the end.
        manager.destroyWindow(window);
        EXPECT_TRUE(waitUntil([&] { return !overlay.compositing(); }));
        EXPECT_EQ(changes, 4);
    }
    // Kept last because it is optional: without picom the totals above still hold.
    if (X11Session::missingTool({u"picom"_s}).isEmpty()) {
        SCOPED_TRACE("a real compositor started and stopped");
        QProcess &picom = session.spawn(u"picom"_s, {u"--backend"_s, u"xrender"_s});
        EXPECT_TRUE(waitUntil([&] { return overlay.compositing(); }, X11Session::kWaitMs));
        X11Session::stop(picom);
        EXPECT_TRUE(waitUntil([&] { return !overlay.compositing(); }, X11Session::kWaitMs));
        EXPECT_EQ(changes, 6);
    }
}

TEST_F(X11OverlayWindowsTest, WithoutADisplayNothingIsEverShaped)
{
    // The name is read while the server still runs, then used once nothing answers on it.
    const QByteArray gone = session.display();
    session.stopAll();
    X11OverlayWindows overlay(gone);
    EXPECT_FALSE(overlay.isConnected());
    // Without a connection the answer is true, the opposite of a reachable server that has no
    // manager.
    EXPECT_TRUE(overlay.compositing());
}

} // namespace
} // namespace brevane
