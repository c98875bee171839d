/*
 * Checks that workspace switches and window activations on an X11 display come out as signals, and
 * that a display which is absent or goes away is noticed and logged. Command-line tools make real
 * switches in a session with its own X server and window manager. The events arrive
 * asynchronously, so each step waits for its effect with a time limit.
 */
#include "platform/desktop/workspace_events_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(WorkspaceEventsTest, WithoutADisplayNothingIsFollowed)
{
    LogCapture log;
    X11WorkspaceEvents events("brevane-no-such-host/unix:65431");
    EXPECT_FALSE(events.isConnected());
    EXPECT_TRUE(log.contains(u"Brevane: no X11 display; workspace and window switches are not followed"_s));
}

TEST(WorkspaceEventsTest, WorkspaceAndWindowSwitchesUnderARealWindowManager)
{
    if (const QString missing = X11Session::missingTool(
            {u"Xvfb"_s, u"openbox"_s, u"wmctrl"_s, u"xmessage"_s, u"xprop"_s, u"xdotool"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    X11WorkspaceEvents events(session.display());
    ASSERT_TRUE(events.isConnected());
    // Both counters are attached before the first switch, so no signal is missed.
    SignalCounter spaces(&events, QMetaMethod::fromSignal(&WorkspaceEvents::activeSpaceChanged));
    SignalCounter activations(&events, QMetaMethod::fromSignal(&WorkspaceEvents::applicationActivated));

    // wmctrl counts workspaces from 0, so 1 is the second one and this is a real change from the
    // first.
    ASSERT_TRUE(session.run(u"wmctrl"_s, {u"-s"_s, u"1"_s}));
    EXPECT_TRUE(waitUntil([&] { return spaces.count() > 0; }, X11Session::kWaitMs));

    session.spawn(u"xmessage"_s, {u"-title"_s, u"Brevane switch test"_s, u"A window to activate"_s});
    // The window may not be mapped at the first try, so each round searches for it and activates
    // it again.
    EXPECT_TRUE(waitUntil(
        [&] {
            (void)session.run(
                u"xdotool"_s, {u"search"_s, u"--name"_s, u"Brevane switch test"_s, u"windowactivate"_s});
            return activations.count() > 0;
        },
        X11Session::kWaitMs));

    // Capturing starts only now, so the count below covers just the loss of the display.
    LogCapture log;
    session.stopAll();
    EXPECT_TRUE(waitUntil([&] { return !events.isConnected(); }, X11Session::kWaitMs));
    EXPECT_EQ(
        log.count(
            u"Brevane: the X11 display went away; workspace and window switches are no longer followed"_s),
        1);
}

} // namespace
} // namespace brevane
