/*
 * Loads the General pane as QML over a rig of fake services and checks both directions: what the
 * pane shows for a given state, and what its controls write back. A test fills the rig's inputs,
 * builds the models with make(), loads the view and then finds controls by object name. The pane,
 * the display preferences and the updater share the rig's one defaults store, so a write made
 * through a control can be read straight from there. Inputs have to be in place before make(), and
 * a test that changes them after SetUp() runs make() again before load().
 */
#include "app/base/build_version.h"
#include "app/prefs/about_pane_model.h"
#include "app/prefs/general_pane_model.h"
#include "app/shell/updater_controller.h"
#include "app/surface/display_prefs.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/fake_login_services.h"
#include "tests/fakes/fake_screens.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The General pane over fake login services and screens.
struct GeneralPaneTest : ::testing::Test
{
    void SetUp() override
    {
        // The two screens sit side by side: the second starts at x = 1512, where the first ends.
        Screen notched = FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), 982, 24, 3502, 41232, 0);
        // The inset at the top is what sets this screen apart as the notched one; the other is
        // left without it, and the picker test expects "(notch)" in the first name alone.
        notched.geometry.safeAreaTop = 32;
        screens.setScreens({notched, FakeScreens::make(u"HDMI-A-1"_s, QRectF(1512, 0, 1920, 1080), 982)});
        rig.inputs.loginServices = &login;
        // Stands in for the shell's switch. It notes the wish before applying it to the fake, so a
        // test can check what was asked for as well as the status that follows.
        rig.inputs.setLaunchAtLogin = [this](bool enabled) {
            wishes << enabled;
            if (enabled)
                (void)login.registerUnit();
            else
                login.unregisterUnit();
        };
        rig.inputs.screens = &screens;
        rig.inputs.displayPrefs = &displayPrefs;
        rig.make();
    }
    // Keeps the view for item() to search. The check is an EXPECT because gtest's ASSERT macros
    // return without a value and so can't be used in a function that returns one.
    QQuickItem *load()
    {
        view = rig.load("import Brevane\nGeneralPane { width: 510; height: 2400 }\n");
        EXPECT_NE(view, nullptr) << rig.qml.errors().toStdString();
        return view;
    }
    // Needs make() to have run. The model is looked up on each call, so a test that runs make()
    // again doesn't hold on to the earlier one.
    [[nodiscard]] GeneralPaneModel &general() const { return *rig.prefs->general(); }
    // Null when no such control exists, which the unplugged display check relies on.
    [[nodiscard]] QQuickItem *item(const char *name) const { return child(view, name); }

    // Has to come before displayPrefs, which is constructed from its defaults; members are built
    // in the order they are declared.
    PrefsRig rig;
    FakeLoginServices login;
    FakeScreens screens;
    DisplayPrefs displayPrefs {rig.defaults};
    // The values passed to the launch-at-login switch, in order.
    QList<bool> wishes;
    QQuickItem *view = nullptr;
};

TEST_F(GeneralPaneTest, TheLoginToggleAndItsWarningFollowTheServices)
{
    struct Case
    {
        LoginServiceStatus unit;
        LoginServiceStatus loginItem;
        bool on;
        bool unsupervised;
        // Where no systemd user manager answers, the note says the autostart entry starts Brevane.
        bool autostartNote;
    };
    // The toggle is on when either the unit or the login item is enabled. The warning needs an
    // enabled login item beside a unit that is merely not registered; with notFound it stays
    // hidden. The note depends on the unit alone: notFound gives the autostart text, the other
    // states the systemd one.
    const Case cases[] = {
        {LoginServiceStatus::enabled, LoginServiceStatus::enabled, true, false, false},
        {LoginServiceStatus::notRegistered, LoginServiceStatus::enabled, true, true, false},
        // No repair is offered where none can work.
        {LoginServiceStatus::notFound, LoginServiceStatus::enabled, true, false, true},
        {LoginServiceStatus::notFound, LoginServiceStatus::notRegistered, false, false, true},
        {LoginServiceStatus::enabled, LoginServiceStatus::notRegistered, true, false, false},
        {LoginServiceStatus::notRegistered, LoginServiceStatus::notRegistered, false, false, false},
    };
    load();
    for (const Case &c : cases) {
        login.unit = c.unit;
        login.loginItem = c.loginItem;
        // The statuses above are plain assignments to the fake, which tell nobody, so the signal
        // that makes the pane read them again is sent by hand.
        Q_EMIT general().loginChanged();
        EXPECT_EQ(item("launchAtLogin")->property("checked").toBool(), c.on);
        EXPECT_EQ(item("unsupervisedLine")->isVisible(), c.unsupervised);
        // Exactly one of the two phrases may appear, hence the opposite expectations below.
        const QString note = item("startupNote")->property("text").toString();
        EXPECT_EQ(note.contains(u"autostart/brevane.desktop"_s), c.autostartNote) << note.toStdString();
        EXPECT_EQ(note.contains(u"systemd, as the brevane.service"_s), !c.autostartNote)
            << note.toStdString();
    }

    // Switching writes through the shell's switch and reads the services again.
    general().setLaunchAtLogin(true);
    // The loop wrote to the fake directly, so this one call is the whole list. The last case left
    // both services off, which makes the toggle checked below a real change, and no signal is sent
    // by hand this time.
    EXPECT_EQ(wishes, QList<bool> {true});
    EXPECT_TRUE(item("launchAtLogin")->property("checked").toBool());
}

TEST_F(GeneralPaneTest, AnUnknownOpeningSelectsNothingAndShowsTheHoverHelp)
{
    // Stored before the load, so the pane has to start from a value that none of its three
    // segments stands for.
    rig.settings.setOpenMode(u"swipe"_s);
    load();
    for (const char *segment : {"segment_hover", "segment_delay", "segment_click"})
        EXPECT_FALSE(item(segment)->property("checked").toBool()) << segment;
    EXPECT_FALSE(item("pauseRow")->isVisible());
    EXPECT_FALSE(item("peekNowPlaying")->isVisible());
    EXPECT_EQ(item("openModeHelp")->property("text"),
        u"Opens the moment the pointer reaches the notch. A dragged file always opens it."_s);
    EXPECT_EQ(rig.settings.openMode(), u"swipe"_s) << "stays until the person picks one";

    // Sends the segment's signal as a press would; the choice must replace the unknown value in
    // the defaults.
    QMetaObject::invokeMethod(item("segment_delay"), "clicked");
    EXPECT_EQ(rig.defaults.object(u"openMode"_s), u"delay"_s);
    // Out of range on purpose: 3.0 goes in and the label reads 1.50 s, the longest pause offered.
    rig.settings.setHoverDelay(3.0);
    EXPECT_TRUE(item("pauseRow")->isVisible());
    EXPECT_EQ(item("pauseValue")->property("text"), u"1.50 s"_s);
    EXPECT_TRUE(item("peekNowPlaying")->isVisible());
    // Still the delay mode, but a pause this short leaves no room for the peek option, so
    // visibility depends on the length as well as the mode.
    rig.settings.setHoverDelay(0.45);
    EXPECT_FALSE(item("peekNowPlaying")->isVisible());
}

TEST_F(GeneralPaneTest, EachDisplayHasAPickerThatStoresItsStyle)
{
    load();
    QQuickItem *notched = item("display_eDP-1");
    QQuickItem *plain = item("display_HDMI-A-1");
    ASSERT_NE(notched, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(notched->property("text"), u"eDP-1 (notch)"_s);
    EXPECT_EQ(plain->property("text"), u"HDMI-A-1"_s);
    // Nothing has been stored yet, so these are the defaults: "tab" for a screen with a notch and
    // "quiet" for one without.
    EXPECT_EQ(notched->property("value"), u"tab"_s);
    EXPECT_EQ(plain->property("value"), u"quiet"_s);

    // The argument is wrapped in a QVariant because invokeMethod matches parameter types exactly,
    // and an untyped QML signal parameter is a QVariant.
    QMetaObject::invokeMethod(plain, "picked", Q_ARG(QVariant, u"off"_s));
    EXPECT_EQ(displayPrefs.style(screens.screens().at(1)), SurfaceStyle::off);
    // Looked up afresh, so the check holds even if the change rebuilt the row.
    EXPECT_EQ(item("display_HDMI-A-1")->property("value"), u"off"_s);

    // A display unplugged while the window is open leaves the list.
    screens.setScreens({screens.screens().at(0)});
    // The pointer taken earlier for this row must not be used from here on, as the row is gone.
    EXPECT_EQ(item("display_HDMI-A-1"), nullptr);
}

TEST_F(GeneralPaneTest, PrivacySwitchesWriteTheirKeys)
{
    // SetUp() has already built the models without this flag, so they are built again for the pane
    // to offer the crash report switch.
    rig.inputs.crashReportsAvailable = true;
    rig.make();
    load();
    // Each name serves twice: as the object name of the row and as the defaults key it writes.
    for (const char *name : {"sendCrashReports", "keepHistory"}) {
        QQuickItem *control = child(item(name), "toggleSwitch");
        const bool before = control->property("checked").toBool();
        // Flipping a Qt Quick switch from code doesn't send the signal a person's press would, so
        // toggled follows by hand; that is when the key is written.
        QMetaObject::invokeMethod(control, "toggle");
        QMetaObject::invokeMethod(control, "toggled");
        // Compared with the opposite of the starting state, so the test doesn't depend on which
        // way either switch starts.
        EXPECT_EQ(rig.defaults.object(QString::fromLatin1(name)).toBool(), !before) << name;
    }
}

TEST_F(GeneralPaneTest, CrashReportsAreNotOfferedWhereTheBuildCannotSendThem)
{
    load();
    EXPECT_FALSE(item("sendCrashReports")->isVisible());
    EXPECT_FALSE(item("sendCrashReportsNote")->isVisible());
    // A neighbour that stays visible shows that the two rows above are hidden for themselves and
    // not because the whole pane is.
    EXPECT_TRUE(item("keepHistory")->isVisible());
}

TEST_F(GeneralPaneTest, HidingFromCaptureIsNotOfferedWhereTheDesktopCannotDoIt)
{
    // The stored wish is on, which is what gives the unchecked switch below its meaning: the pane
    // shows the effect, not the setting.
    ASSERT_TRUE(rig.settings.hideFromCapture()) << "on by default";
    load();
    QQuickItem *toggle = item("hideFromCapture");
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(child(toggle, "toggleSwitch")->property("checked").toBool())
        << "never shown on when it does nothing";
    EXPECT_EQ(item("hideFromCaptureNote")->property("text"),
        u"This desktop can't hide windows from screen capture: screen sharing, recordings and screenshots "
        u"show "
        "everything Brevane draws."_s);
}

TEST_F(GeneralPaneTest, UpdatesSayThePackageManagerBringsThemAndNoCheckIsRecorded)
{
    Updater updater(rig.defaults);
    // A date an earlier build stored for a check it never made.
    rig.defaults.setValue(QString::fromLatin1(Updater::kLastCheckKey), u"2025-01-06T08:00:00.000Z"_s);
    rig.inputs.updater = &updater;
    int checks = 0;
    // Counts the calls that reach the shell; a press in the pane must not get this far.
    rig.inputs.checkForUpdates = [&] { ++checks; };
    rig.make();
    load();

    EXPECT_FALSE(item("automaticUpdates")->isEnabled());
    EXPECT_FALSE(child(item("automaticUpdates"), "toggleSwitch")->property("checked").toBool());
    EXPECT_FALSE(item("checkNow")->isEnabled());
    EXPECT_TRUE(item("updatesNote")
                    ->property("text")
                    .toString()
                    .startsWith(u"Brevane's updates come through your package manager"_s));
    // Kept for the comparison at the end, which shows that neither kind of check alters the line.
    const QString line = item("updateStatusLine")->property("text").toString();
    EXPECT_TRUE(line.endsWith(u" \u00B7 updates come through your package manager"_s)) << line.toStdString();

    // Neither the pane's button nor the tray's check records a check that did not happen.
    general().checkForUpdates();
    EXPECT_EQ(checks, 0);
    // The tray's way in, which bypasses the pane and so has to leave the stored date alone by
    // itself.
    updater.checkForUpdates();
    EXPECT_EQ(
        rig.defaults.object(QString::fromLatin1(Updater::kLastCheckKey)), u"2025-01-06T08:00:00.000Z"_s);
    EXPECT_EQ(item("updateStatusLine")->property("text").toString(), line);
}

TEST_F(GeneralPaneTest, TheUpdateLineNamesTheVersionAboutShows)
{
    // As main() sets it; a version that was never set read "dev (0)" here and "0.1 (0)" in About. A build
    // without a number shows the release alone, as the tray does.
    QCoreApplication::setApplicationVersion(BuildVersion::release());
    // The application version belongs to the whole process. The guard clears it even when an
    // ASSERT leaves the test early, so later tests don't inherit it.
    const auto unset = qScopeGuard([] { QCoreApplication::setApplicationVersion({}); });
    load();
    // With a build number the text would have more to it than the release, and the expectations
    // below would not apply.
    ASSERT_TRUE(BuildVersion::build().isEmpty());
    EXPECT_EQ(AboutPaneModel::versionString(), QStringLiteral(BREVANE_VERSION));
    EXPECT_EQ(item("updateStatusLine")->property("text").toString(),
        u"Brevane "_s + AboutPaneModel::versionString()
            + u" \u00B7 updates come through your package manager"_s);
}

} // namespace
} // namespace brevane
