/*
 * Runs the application delegate over fakes of the platform and checks launch, card presentation,
 * deep links and termination from outside. The rig builds an AppContext, hands it the fakes and
 * keeps plain pointers to them, so a test can set up the platform before the launch and read what
 * reached it afterwards. Time is a manual clock moved by settle(), and successive calls add up;
 * drawing runs in real time and is awaited with waitUntil(). Much of the wiring, such as
 * observers, exists only after applicationDidFinishLaunching(); tests without a launch mostly call
 * the features directly.
 */
#include "app/api/api_feature.h"
#include "app/api/post_server.h"
#include "app/base/app_context.h"
#include "app/base/build_version.h"
#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/calendar/calendar_feature.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/messages/messages_feature.h"
#include "app/messages/reply_sender.h"
#include "app/prefs/email_vips_pane_model.h"
#include "app/prefs/mailbox_list_model.h"
#include "app/prefs/onboarding/onboarding_window.h"
#include "app/prefs/preferences_model.h"
#include "app/prefs/prefs_feature.h"
#include "app/shell/app_delegate.h"
#include "app/shell/hover_engine.h"
#include "app/shell/notch_surfaces.h"
#include "app/shell/shell_feature.h"
#include "app/shell/termination_claim.h"
#include "app/shell/updater_controller.h"
#include "app/surface/center_card_controller.h"
#include "app/surface/edge_glow_controller.h"
#include "app/surface/live_activity_model.h"
#include "app/surface/surface_feature.h"
#include "core/cards/card_announcement.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_drag_pasteboard.h"
#include "tests/fakes/fake_frontmost_app.h"
#include "tests/fakes/fake_overlay_windows.h"
#include "tests/fakes/fake_phone_link.h"
#include "tests/fakes/fake_pointer_monitor.h"
#include "tests/fakes/fake_running_copies.h"
#include "tests/fakes/fake_screens.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/fake_session_power.h"
#include "tests/fakes/fake_status_tray.h"
#include "tests/fakes/fake_window_list.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_announcer.h"
#include "tests/fakes/recording_sounds.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A delegate over fakes of every platform layer, one manual clock, a private
// defaults file and a temporary home; the fakes stay reachable for checks.
struct DelegateRig
{
    // The claim is static state of the process, so it is cleared at both ends; otherwise a
    // shutdown claimed in one test would count in the next.
    DelegateRig() { TerminationClaim::resetForTesting(); }
    ~DelegateRig()
    {
        // The delegate was built on the context and has to go first.
        delegate.reset();
        context.reset();
        TerminationClaim::resetForTesting();
    }

    // Builds the context, fills its services with fakes and creates the delegate on it. The
    // defaults, clock, notifications and secrets belong to the rig, so a second call models a
    // relaunch over the same stored state. Reset `delegate` and `context` before such a call:
    // assigning the new context would otherwise destroy the old one under a living delegate.
    AppDelegate &make()
    {
        context = std::make_unique<AppContext>(scheduler, defaults, notifications);
        AppContext &services = *context;
        services.keychain = std::make_unique<Keychain>(secrets);
        auto phone = std::make_unique<FakePhoneLink>();
        // Taken before the move, as the context owns the fake from then on. The pointer is good
        // until the context is reset.
        this->phone = phone.get();
        services.phoneLink = std::move(phone);
        // Two screens side by side: the second begins at x = 1512, where the first ends.
        auto screens = std::make_unique<FakeScreens>(QList<Screen> {
            FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), 982),
            FakeScreens::make(u"HDMI-1"_s, QRectF(1512, 0, 2400, 1350), 982),
        });
        this->screens = screens.get();
        services.screens = std::move(screens);
        services.windowList = std::make_unique<FakeWindowList>();
        auto pointer = std::make_unique<FakePointerMonitor>();
        this->pointer = pointer.get();
        services.pointer = std::move(pointer);
        services.dragPasteboard = std::make_unique<FakeDragPasteboard>();
        auto sounds = std::make_unique<RecordingSounds>();
        this->sounds = sounds.get();
        services.sounds = std::move(sounds);
        // Starts with no screen reader running; a test turns it on when it needs announcements.
        auto announcer = std::make_unique<RecordingAnnouncer>(false);
        this->announcer = announcer.get();
        services.announcer = std::move(announcer);
        auto copies = std::make_unique<FakeRunningCopies>();
        this->copies = copies.get();
        services.runningCopies = std::move(copies);
        services.frontmost = std::make_unique<FakeFrontmostApp>();
        services.overlayWindows = std::make_unique<FakeOverlayWindows>();
        auto tray = std::make_unique<FakeStatusTray>();
        this->tray = tray.get();
        services.statusTray = std::move(tray);
        auto power = std::make_unique<FakeSessionPower>();
        this->power = power.get();
        services.sessionPower = std::move(power);
        // Looked up at each call, so a test can add a pid after make(); the lambda needs the rig
        // to outlive the context.
        services.processExists = [this](qint64 pid) { return livePIDs.contains(pid); };
        services.localAPIPort = 0; // any free port: the fixed one may be taken
        // Copied here, so `takeOver` has to be set before make().
        services.takeOverOtherCopies = takeOver;
        delegate = std::make_unique<AppDelegate>(services);
        return *delegate;
    }

    // Qualified, because inside this member the plain name would find itself.
    void settle(double seconds = 0) { brevane::settle(scheduler, seconds); }

    // A card with a fresh id, by which it can be dismissed, and a duration of 5 s. It has no sound
    // and no flash unless the test gives it one.
    [[nodiscard]] static ActivityItem card(const QString &title)
    {
        ActivityItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.duration = 5;
        return item;
    }

    TempHome home;
    QTemporaryDir dir;
    // Needs `dir` above it: the path is asked for while the members are being built.
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    NotificationCenter notifications;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    QSet<qint64> livePIDs;
    bool takeOver = true;
    // Null until make() has run, so a fake can only be arranged after it; `livePIDs`, `takeOver`
    // and the defaults can be set before.
    FakeScreens *screens = nullptr;
    FakePointerMonitor *pointer = nullptr;
    RecordingSounds *sounds = nullptr;
    RecordingAnnouncer *announcer = nullptr;
    FakeRunningCopies *copies = nullptr;
    FakePhoneLink *phone = nullptr;
    FakeStatusTray *tray = nullptr;
    FakeSessionPower *power = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AppDelegate> delegate;
};

TEST(AppDelegateTest, CreatingTheDelegateStartsNothing)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    // hasServer() and its like are asked because server(), focusTimer() and live() would create
    // the object.
    EXPECT_TRUE(delegate.shell().surfaces().surfaces().empty());
    EXPECT_FALSE(delegate.api().hasServer());
    EXPECT_FALSE(delegate.calendar().hasFocusTimer());
    EXPECT_FALSE(delegate.surface().hasLive());
    EXPECT_EQ(rig.pointer->starts, 0);
    EXPECT_EQ(rig.copies->othersCalls, 0);
    EXPECT_FALSE(delegate.api().enginesStarted());
    EXPECT_TRUE(delegate.launchTrace().isEmpty());
    // Nothing is waiting on the clock either, so no delayed work was queued by the constructor.
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    // The one exception: the updater starts with its controller.
    EXPECT_TRUE(delegate.shell().updaterController().started());
}

TEST(AppDelegateTest, LazyObjectsAreMadeOnceAndShareTheFocusTimer)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    LiveActivityModel &live = delegate.surface().live();
    // Asked before focusTimer() is called, since that call would make the timer itself.
    EXPECT_TRUE(delegate.calendar().hasFocusTimer()) << "the live-activity model needs the focus timer first";
    EXPECT_EQ(&delegate.surface().live(), &live);
    FocusTimerModel &timer = delegate.calendar().focusTimer();
    EXPECT_EQ(&delegate.calendar().focusTimer(), &timer);
    PostServer &server = delegate.api().server();
    EXPECT_EQ(&delegate.api().server(), &server);
}

TEST(AppDelegateTest, TheTwoRateLimitersCountApart)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    // Twelve links pass in the window and the thirteenth is refused. The code cards still get
    // their own six after that.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(delegate.shell().deepLinkLimiter().allow());
    EXPECT_FALSE(delegate.shell().deepLinkLimiter().allow());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(delegate.cards().otpLimiter().allow()) << "code cards are not limited by URLs";
    EXPECT_FALSE(delegate.cards().otpLimiter().allow());
    // Ten seconds empty the links' window, while the six code cards still lie within theirs.
    rig.scheduler.advance(10.0);
    EXPECT_TRUE(delegate.shell().deepLinkLimiter().allow());
    EXPECT_FALSE(delegate.cards().otpLimiter().allow()) << "its window is 60 s";
}

TEST(AppDelegateTest, LaunchRunsEveryStepInOrderOnce)
{
    DelegateRig rig;
    ASSERT_TRUE(QDir().mkpath(ConfigFiles::directory()));
    // Each hex digit is one group of rights: 7 is all, 5 is read and enter. The folder thus starts
    // open to group and others, and the launch has to tighten an existing folder, not only create
    // one.
    QFile::setPermissions(ConfigFiles::directory(), QFileDevice::Permissions(0x7755));
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    // The order is part of the check: a step added to a feature needs its place here as well.
    const QStringList expected {u"checkPreviousRun"_s, u"installPowerOffObserver"_s,
        u"observeCrashReportOptIn"_s, u"takeOverOtherInstances"_s, u"offerMove"_s,
        u"disableLegacyLaunchAgent"_s, u"ensurePrivateDirectory"_s, u"installMainMenu"_s, u"wasQuiet"_s,
        u"scheduleLaunchAgentCheck"_s, u"syncSurfaces"_s, u"observeScreenChanges"_s, u"observeDisplayPrefs"_s,
        u"shelfCopyFailedHook"_s, u"triageModeSource"_s, u"recordHook"_s, u"keepHistorySubscription"_s,
        u"timerPhaseEndedHook"_s, u"timerActionHook"_s, u"presentHook"_s, u"userDismissHook"_s,
        u"startNowPlaying"_s, u"startBattery"_s, u"observeOpenBattery"_s, u"batteryAlerterHook"_s,
        u"batterySubscriptions"_s, u"setUpCenterCard"_s, u"currentCardSubscription"_s,
        u"meetingStartingHook"_s, u"startCalendar"_s, u"startAudioLevels"_s, u"nowPlayingToAudioLevels"_s,
        u"startVolume"_s, u"installMouseMonitors"_s, u"observeWorkspace"_s, u"rebuildStatusItem"_s,
        u"tellWayInWithoutTray"_s, u"reminders"_s, u"settingsSubscriptions"_s, u"startEngines"_s,
        u"registerObservers"_s, u"startFocusPolling"_s, u"firstRunOrMissingAccess"_s};
    EXPECT_EQ(delegate.launchTrace(), expected);
    EXPECT_EQ(delegate.unknownSteps(), QStringList()) << "every step a feature declares has its place";
    EXPECT_EQ(delegate.unclaimedSteps(), QStringList()) << "every step of the order belongs to a feature";

    EXPECT_EQ(delegate.shell().surfaces().surfaces().size(), 2u) << "one panel per screen";
    EXPECT_EQ(rig.pointer->starts, 1);
    EXPECT_TRUE(delegate.api().enginesStarted());
    EXPECT_TRUE(delegate.api().hasServer());
    EXPECT_TRUE(delegate.calendar().hasFocusTimer());
    // The mask covers the group's and the others' digits; 0x0055 from before must be gone.
    EXPECT_EQ(QFileInfo(ConfigFiles::directory()).permissions() & 0x0077, 0)
        << "the private folder is made private";

    // The card model now asks the settings for the mode.
    delegate.cards().settings().setMode(TriageMode::silent);
    EXPECT_EQ(delegate.cards().model().triageMode(), TriageMode::silent);

    // A repeated call must not run the steps again, which would double observers and timers.
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.launchTrace(), expected) << "the sequence runs once per process";
}

// The status item's widgets would hold back the first frame of the panels: they wait for it, and
// are built once, whichever ends the wait.
TEST(AppDelegateTest, TheStatusItemIsBuiltOnceAPanelHasDrawnItsFirstFrame)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    // Checked right after the launch, before the test lets the event loop run and a panel can
    // draw.
    EXPECT_EQ(rig.tray->made(), 0) << "nothing before the panels drew";
    // The manual clock stands still here, so it is the frame and not the latest wait that builds
    // the item. The 60000 ms are only a ceiling.
    ASSERT_TRUE(waitUntil([&] { return rig.tray->made() == 1; }, 60000)) << "a panel's first frame builds it";
    // Now the latest wait runs out too and must find the item already built.
    rig.settle(ShellFeature::kStatusItemLatest);
    EXPECT_EQ(rig.tray->made(), 1) << "the latest wait builds no second one";
    EXPECT_FALSE(rig.tray->current()->menu.isEmpty());
}

TEST(AppDelegateTest, PreviousRunCheck)
{
    struct Case
    {
        const char *name;
        // True means the earlier run never marked its end, false that it did. Without a value
        // neither key is written, as on a first start.
        std::optional<bool> runningCleanly;
        qint64 pid;
        bool alive;
        const char *logLine;
        bool restartedCard;
    };
    // A set flag alone is not a crash: the stored pid decides. If that process lives, the new copy
    // is taking over from it. 1LL << 40 is 1099511627776, more than a process id can be; it is
    // listed as alive, so asking about it would give the takeover line instead of the crash line.
    const Case cases[] = {
        {"first run", std::nullopt, 0, false, nullptr, false},
        {"clean end", false, 4242, false, nullptr, false},
        {"crash", true, 4242, false, "Brevane: previous run did not terminate cleanly — surfacing it", true},
        {"still running: a takeover", true, 4242, true,
            "Brevane: previous instance (pid 4242) still alive — takeover, not a crash", false},
        {"pid out of range is never probed", true, 1LL << 40, true,
            "Brevane: previous run did not terminate cleanly — surfacing it", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRig rig;
        if (c.runningCleanly) {
            rig.defaults.setValue(u"brevaneRunningCleanly"_s, *c.runningCleanly);
            rig.defaults.setValue(u"brevaneRunningPID"_s, c.pid);
        }
        // Has to happen before the launch, which asks about the pid in its first step.
        if (c.alive)
            rig.livePIDs.insert(c.pid);
        AppDelegate &delegate = rig.make();
        // Starts after make(), so it holds the lines of the launch alone.
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        // Whatever the last run left, the launch writes its own mark: running, with this process's
        // pid. The next launch judges by these two.
        EXPECT_TRUE(rig.defaults.boolValue(u"brevaneRunningCleanly"_s));
        EXPECT_EQ(rig.defaults.integerValue(u"brevaneRunningPID"_s), QCoreApplication::applicationPid());
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.lines().join(u'\n').toStdString();
        }
        // The card is due 2 s after the launch: at 1.9 s there is none, and the last 0.1 s brings
        // it.
        rig.settle(1.9);
        EXPECT_FALSE(delegate.cards().model().current().has_value());
        rig.settle(0.1);
        if (c.restartedCard) {
            ASSERT_TRUE(delegate.cards().model().current().has_value());
            const ActivityItem &card = *delegate.cards().model().current();
            EXPECT_EQ(card.title, u"Brevane restarted"_s);
            EXPECT_EQ(card.symbol, u"arrow.clockwise"_s);
            EXPECT_EQ(card.duration, 10);
            EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
            EXPECT_TRUE(card.message->startsWith(u"It quit unexpectedly and is running again."_s));
            // A build that names no page names no address.
            if (BuildVersion::websiteUrl().isEmpty())
                EXPECT_EQ(*card.message, u"It quit unexpectedly and is running again. Nothing was lost."_s);
        } else {
            EXPECT_FALSE(delegate.cards().model().current().has_value());
        }
    }
}

TEST(AppDelegateTest, TheNewestCopyTakesOverAndForcesStragglers)
{
    {
        SCOPED_TRACE("no other copy: nothing logged or scheduled");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        EXPECT_FALSE(log.lines().join(u'\n').contains(u"other running instance"_s));
    }
    {
        SCOPED_TRACE("two older copies, one ignores the request");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        // The second argument says whether the copy ends when asked to terminate.
        auto polite = std::make_shared<FakeRunningCopy>(101, true);
        auto stubborn = std::make_shared<FakeRunningCopy>(102, false);
        // Set before the launch, since looking for other copies is one of its steps.
        rig.copies->copies = {polite, stubborn};
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(log.count(u"Brevane: found 2 other running instance(s); taking over"_s), 1);
        EXPECT_EQ(polite->terminateCalls, 1);
        EXPECT_EQ(stubborn->terminateCalls, 1);
        // Both were asked at once; 3 s later only the one still running is forced. 2.9 s is just
        // short of that.
        rig.settle(2.9);
        EXPECT_EQ(stubborn->forceTerminateCalls, 0);
        rig.settle(0.1);
        EXPECT_EQ(polite->forceTerminateCalls, 0);
        EXPECT_EQ(stubborn->forceTerminateCalls, 1);
        EXPECT_EQ(log.count(u"Brevane: old instance (pid 102) ignored terminate; forcing"_s), 1);
        EXPECT_EQ(log.count(u"Brevane: old instance (pid 101) ignored terminate; forcing"_s), 0);
    }
    {
        SCOPED_TRACE("a process started to open URLs leaves the running copy alone");
        DelegateRig rig;
        // Before make(), which copies the flag into the context.
        rig.takeOver = false;
        AppDelegate &delegate = rig.make();
        auto running = std::make_shared<FakeRunningCopy>(103, true);
        rig.copies->copies = {running};
        delegate.applicationDidFinishLaunching();
        // Long enough for the forced end to come due if the copy had been asked to go.
        rig.settle(3.0);
        EXPECT_EQ(running->terminateCalls, 0);
        EXPECT_EQ(running->forceTerminateCalls, 0);
    }
}

TEST(AppDelegateTest, LegacyLaunchAgentIsMovedAside)
{
    const QString legacy = u"/Library/LaunchAgents/com.zeltak.agent.plist"_s;
    const QString disabled = u"/Library/LaunchAgents/disabled/com.zeltak.agent.plist"_s;
    // The assertion inside leaves only this lambda, not the test that calls it.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A missing file reads as empty, which differs from the bytes expected below.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        SCOPED_TRACE("no legacy plist: silent");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        EXPECT_FALSE(log.lines().join(u'\n').contains(u"legacy"_s));
    }
    {
        SCOPED_TRACE("a legacy plist is moved into the disabled folder");
        DelegateRig rig;
        // Written only after the rig exists: homePath() then names the temporary home and not the
        // user's.
        write(QDir::homePath() + legacy, "old agent");
        AppDelegate &delegate = rig.make();
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(
            log.contains(u"Brevane: legacy launchd agent found; disabling it (Brevane.app replaces it)"_s));
        EXPECT_TRUE(log.contains(u"Brevane: legacy agent plist moved to LaunchAgents/disabled"_s));
        EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + legacy));
        // The bytes are compared to show that the file was moved, not replaced by a new one.
        EXPECT_EQ(read(QDir::homePath() + disabled), "old agent");
    }
    {
        SCOPED_TRACE("a plist already in the disabled folder: the move fails and the plist stays");
        DelegateRig rig;
        // Different bytes in the two places, so that overwriting either one would show.
        write(QDir::homePath() + legacy, "old agent");
        write(QDir::homePath() + disabled, "older copy");
        AppDelegate &delegate = rig.make();
        LogCapture log;
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(log.lines().join(u'\n').contains(u"Brevane: could not move legacy agent plist: "_s));
        EXPECT_EQ(read(QDir::homePath() + legacy), "old agent");
        EXPECT_EQ(read(QDir::homePath() + disabled), "older copy");
    }
}

TEST(AppDelegateTest, PresentedCardsPlayTheirSoundWhenTheSettingsAllow)
{
    struct Case
    {
        CardSound sound;
        const char *setting;
        const char *name;
    };
    // The two agent sounds differ but share one setting; the other kinds have a setting each.
    const Case cases[] = {
        {CardSound::vip, "soundVIP", "Glass"},
        {CardSound::urgent, "soundUrgent", "Sosumi"},
        {CardSound::otp, "soundOTP", "Tink"},
        {CardSound::meeting, "soundMeeting", "Ping"},
        {CardSound::agentDone, "soundAgent", "Hero"},
        {CardSound::agentNeedsYou, "soundAgent", "Submarine"},
        {CardSound::timer, "soundTimer", "Bottle"},
    };
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    SettingsModel &settings = delegate.cards().settings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActivityItem card = DelegateRig::card(u"A card"_s);
        card.sound = c.sound;
        // Switched by property name, so the table's names have to be those of the settings'
        // properties.
        settings.setProperty(c.setting, true);
        settings.setCardSounds(true);
        rig.sounds->clear();
        // Called directly and without a launch: the sound depends on the card and the settings
        // alone, not on a card being current.
        delegate.cards().cardPresented(card);
        EXPECT_EQ(rig.sounds->played(), QStringList {QString::fromLatin1(c.name)});

        settings.setProperty(c.setting, false);
        rig.sounds->clear();
        delegate.cards().cardPresented(card);
        EXPECT_TRUE(rig.sounds->played().isEmpty()) << "its own setting is off";

        settings.setProperty(c.setting, true);
        settings.setCardSounds(false);
        // No clear() in between: the list is already empty from the check above.
        delegate.cards().cardPresented(card);
        EXPECT_TRUE(rig.sounds->played().isEmpty()) << "card sounds are off";
    }
    // Each kind's setting is on again after the loop and this turns on the common one, so the
    // silence comes from the card having no sound.
    settings.setCardSounds(true);
    delegate.cards().cardPresented(DelegateRig::card(u"No sound"_s));
    EXPECT_TRUE(rig.sounds->played().isEmpty());
}

TEST(AppDelegateTest, PresentedCardsAreAnnouncedOnlyToARunningScreenReader)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    ActivityItem mail = DelegateRig::card(u"Invoice"_s);
    // Mail and texts share this symbol. The reply handle set on `text` below is what makes it a
    // text message in the announcement.
    mail.symbol = u"envelope.fill"_s;
    mail.message = u"From Ana"_s;
    delegate.cards().cardPresented(mail);
    EXPECT_TRUE(rig.announcer->announcements().isEmpty());

    rig.announcer->setScreenReaderRunning(true);
    // The same card again: the earlier one was dropped, not kept for later, as the count of 2
    // shows.
    delegate.cards().cardPresented(mail);
    ActivityItem text = DelegateRig::card(u"Ana"_s);
    text.symbol = u"envelope.fill"_s;
    text.replyHandle = u"+15551234567"_s;
    text.message = u"Lunch?"_s;
    delegate.cards().cardPresented(text);
    ASSERT_EQ(rig.announcer->announcements().size(), 2);
    EXPECT_EQ(rig.announcer->announcements()[0].text,
        CardAnnouncement::text(CardAnnouncement::Kind::email, mail.title, mail.message));
    EXPECT_EQ(rig.announcer->announcements()[1].text,
        CardAnnouncement::text(CardAnnouncement::Kind::text, text.title, text.message));
    EXPECT_EQ(rig.announcer->announcements()[0].priority, 90);
}

TEST(AppDelegateTest, AnEmphasizedCardFlashesTheEdgeOnce)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    rig.settle();

    ActivityItem plain = DelegateRig::card(u"Plain"_s);
    delegate.cards().model().post(plain);
    rig.settle();
    EXPECT_FALSE(delegate.surface().lastFlashedCard().has_value()) << "not emphasized, no flash style";
    // Removed so that the VIP card below arrives with nothing shown.
    delegate.cards().model().dismiss(plain.id);
    rig.settle();

    // The glow's window takes the main thread and the compositor for a while: it waits until the
    // frames that bring the card have gone to the window system.
    // Shared: the panels outlive this test's locals.
    const auto frames = std::make_shared<int>(0);
    int watched = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only visible Quick windows count, since a hidden one swaps no frames. The panel itself
        // is the connection's context, so the connection goes with it.
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible()) {
            QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [frames] { ++*frames; });
            ++watched;
        }
    }
    ASSERT_GT(watched, 0) << "no panel on screen";
    ActivityItem vip = DelegateRig::card(u"VIP"_s);
    vip.emphasized = true;
    // Persistent, so that it outlasts the waits and can come back once the sticky card is gone.
    vip.persistent = true;
    delegate.cards().model().post(vip);
    rig.settle();
    ASSERT_TRUE(waitUntil([&] { return delegate.surface().edgeGlow().window() != nullptr; }, 60000));
    // Frames of all watched panels are summed in this number.
    EXPECT_GE(*frames, 2) << "the glow came before the card's frames";
    EXPECT_EQ(delegate.surface().lastFlashedCard(), vip.id);

    // A sticky card pushes it aside; when that goes, the VIP card returns without a second flash.
    ActivityItem sticky = DelegateRig::card(u"Sticky"_s);
    sticky.persistent = true;
    // Not emphasized: a flash style is enough to flash.
    sticky.flashStyle = CardFlash::green;
    delegate.cards().model().post(sticky);
    rig.settle();
    ASSERT_TRUE(waitUntil([&] { return delegate.surface().lastFlashedCard() == sticky.id; }, 60000));
    delegate.cards().model().dismiss(sticky.id);
    rig.settle();
    ASSERT_TRUE(delegate.cards().model().current().has_value());
    EXPECT_EQ(delegate.cards().model().current()->id, vip.id);
    EXPECT_EQ(delegate.surface().lastFlashedCard(), sticky.id) << "the VIP card flashed already";

    delegate.cards().settings().setEdgeFlash(false);
    ActivityItem off = DelegateRig::card(u"Off"_s);
    // Has a flash style of its own, and even that is suppressed by the setting.
    off.flashStyle = CardFlash::orange;
    off.persistent = true;
    delegate.cards().model().post(off);
    rig.settle();
    EXPECT_EQ(delegate.surface().lastFlashedCard(), sticky.id) << "edge flashes are off";
}

TEST(AppDelegateTest, ATestCardRequestPostsTheTestCard)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    rig.notifications.post(u"BrevanePostTestCard"_s, {});
    rig.settle();
    EXPECT_FALSE(delegate.cards().model().current().has_value()) << "not observed before the launch";

    delegate.applicationDidFinishLaunching();
    rig.settle();
    rig.notifications.post(u"BrevanePostTestCard"_s, {{u"message"_s, u"It works"_s}});
    rig.settle();
    ASSERT_TRUE(delegate.cards().model().current().has_value());
    EXPECT_EQ(delegate.cards().model().current()->title, u"Brevane"_s);
    EXPECT_EQ(delegate.cards().model().current()->message, u"It works"_s);
    // The clock has not moved since the card was posted, as settle() without an argument adds
    // nothing; these 8 s are its whole time.
    rig.settle(8);
    EXPECT_FALSE(delegate.cards().model().current().has_value()) << "gone after its 8 s";
}

TEST(AppDelegateTest, TwoCardsInOneTurnBothFlashAndReachTheCentreCard)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    rig.settle();
    delegate.cards().settings().setShowCardsInCenter(true);

    ActivityItem first = DelegateRig::card(u"First"_s);
    first.flashStyle = CardFlash::green;
    ActivityItem second = DelegateRig::card(u"Second"_s);
    second.emphasized = true;
    second.persistent = true;
    // The two posts and the dismissal follow each other without a settle(), so they fall into one
    // turn. Anything that looked only at the final state would see no card at all.
    delegate.cards().model().post(first);
    delegate.cards().model().post(second);
    delegate.cards().model().dismiss(second.id);
    // The glow waits for the cards' frames, and at the latest a quarter of a second.
    rig.settle(0.25);

    // Asking the glow to flash again serves as the probe: it answers false for a card that has
    // already flashed.
    EXPECT_FALSE(delegate.surface().edgeGlow().flash(first.id, CardFlash::green))
        << "the first card flashed although a second one replaced it in the same turn";
    EXPECT_FALSE(delegate.surface().edgeGlow().flash(second.id, CardFlash::red));
    // The flashes keep the order of the posts, with the second card last.
    EXPECT_EQ(delegate.surface().lastFlashedCard(), second.id);
    // The first card is not persistent and does not come back when the second goes.
    ASSERT_FALSE(delegate.cards().model().current().has_value());
    EXPECT_FALSE(delegate.surface().centerCards().lastVisible()) << "the centre card saw the last change too";
}

TEST(AppDelegateTest, RepliesLeaveThroughThePhoneLinkOfTheContext)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    // Connected before the reply is sent, so that it can go out at once.
    rig.phone->connectPhone();
    QStringList failures;
    // The hook is filled in by building the delegate; no launch has run.
    ASSERT_TRUE(delegate.cards().model().sendReply);
    delegate.cards().model().sendReply(u"+15550100"_s, u"on my way"_s, std::nullopt, std::nullopt,
        [&](const QString &message) { failures << message; });
    // The reply may pass through the main queue, so that is drained before the phone is looked at.
    drainMainQueue();
    ASSERT_EQ(rig.phone->sent.size(), 1);
    EXPECT_EQ(rig.phone->sent[0].address, u"+15550100"_s);
    EXPECT_EQ(rig.phone->sent[0].text, u"on my way"_s);
    EXPECT_TRUE(failures.isEmpty());
}

TEST(AppDelegateTest, TheCentreCardFollowsTheCurrentCardWhenItsSettingIsOn)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    rig.settle();
    const ActivityItem first = DelegateRig::card(u"Notch only at first"_s);
    delegate.cards().model().post(first);
    rig.settle();
    // The panel is made on demand; with the setting off, a posted card must not create it.
    EXPECT_EQ(delegate.surface().centerCards().panel(), nullptr)
        << "no window is built while cards show in the notch alone";
    delegate.cards().model().dismiss(first.id);
    rig.settle();

    delegate.cards().settings().setShowCardsInCenter(true);
    ActivityItem card = DelegateRig::card(u"Centre"_s);
    card.persistent = true;
    delegate.cards().model().post(card);
    rig.settle();
    ASSERT_NE(delegate.surface().centerCards().panel(), nullptr) << "built with the first centre card";
    EXPECT_TRUE(delegate.surface().centerCards().lastVisible());
    EXPECT_TRUE(delegate.surface().centerCards().panel()->isVisible());
    delegate.cards().model().dismiss(card.id);
    rig.settle();
    // The panel is kept and only hidden, as the next line reads it again.
    EXPECT_FALSE(delegate.surface().centerCards().lastVisible());
    EXPECT_FALSE(delegate.surface().centerCards().panel()->isVisible());

    // With the setting off the built panel stays hidden even though a card was posted.
    delegate.cards().settings().setShowCardsInCenter(false);
    delegate.cards().model().post(DelegateRig::card(u"Notch only"_s));
    rig.settle();
    EXPECT_FALSE(delegate.surface().centerCards().lastVisible());
    EXPECT_FALSE(delegate.surface().centerCards().panel()->isVisible());
}

TEST(AppDelegateTest, APresentedCardEndsTheHoldOfADismissedOne)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    rig.settle();
    ActivityItem first = DelegateRig::card(u"First"_s);
    first.persistent = true;
    delegate.cards().model().post(first);
    rig.settle();
    // Goes through the path of a user's dismissal, not through plain dismiss(), as the hold
    // belongs to that path.
    delegate.cards().model().requestUserDismiss(first.id);
    rig.settle();
    EXPECT_TRUE(delegate.shell().hover().panelHeldShutUntilExit())
        << "dismissing closes every panel and holds them shut";
    // No settle() before the check: presenting the card lifts the hold within post() itself.
    delegate.cards().model().post(DelegateRig::card(u"Second"_s));
    EXPECT_FALSE(delegate.shell().hover().panelHeldShutUntilExit());
}

TEST(AppDelegateTest, URLsOfTheSchemePostCardsOpenPreferencesAndHistoryAndAreRateLimited)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    delegate.applicationDidFinishLaunching();
    rig.settle();
    int preferences = 0;
    const ObservationToken token = rig.notifications.observe(
        u"BrevaneOpenPreferences"_s, nullptr, [&](const QVariantMap &) { ++preferences; });
    int history = 0;
    const ObservationToken historyToken =
        rig.notifications.observe(u"BrevaneOpenHistory"_s, nullptr, [&](const QVariantMap &) { ++history; });

    // Four URLs in one call. Capitals do not matter in the scheme or host; the https one is
    // ignored and not counted, which leaves three against the limit.
    delegate.applicationOpenURLs({QUrl(u"BREVANE://PREFERENCES"_s), QUrl(u"https://example.com/?title=x"_s),
        QUrl(u"brevane://history"_s), QUrl(u"brevane://card?title=Hello&priority=urgent"_s)});
    rig.settle();
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(history, 1);
    ASSERT_TRUE(delegate.cards().model().current().has_value());
    EXPECT_EQ(delegate.cards().model().current()->title, u"Hello"_s);
    // The link asked for urgent, yet its card is only low priority to the hold rules: a URL cannot
    // raise itself.
    EXPECT_EQ(delegate.cards().model().current()->holdPolicy, HoldPolicy::lowPriority);

    // Three counted so far (the foreign URL is not); nine more fill the window.
    LogCapture log;
    // 3 + 9 = 12 fills the window exactly, so none of these is dropped. The host is free: `x`
    // posts a card as well as `card` does.
    for (int i = 0; i < 9; ++i)
        delegate.shell().handleDeepLink(QUrl(u"brevane://x?title=t%1"_s.arg(i)));
    EXPECT_EQ(log.count(u"Brevane deep link: rate limited, card dropped"_s), 0);
    // Handed over by another process, a URL is answered for before anything is done.
    using Handover = RunningCopies::Handover;
    // judgeDeepLink() answers without acting and counts against the same limit. A refusal carries
    // no `open`, so the caller has nothing to run.
    const RunningCopies::Verdict limited = delegate.shell().judgeDeepLink(QUrl(u"brevane://preferences"_s));
    EXPECT_EQ(log.count(u"Brevane deep link: rate limited, card dropped"_s), 1);
    EXPECT_EQ(limited.answer,
        Handover(Handover::refused,
            u"not opened: more than 12 brevane: links in 10 seconds; try again in a moment"_s));
    EXPECT_FALSE(limited.open);
    rig.settle();
    EXPECT_EQ(preferences, 1) << "the thirteenth URL is dropped even for Preferences";

    // The window is empty again; the three links judged below stay well within it.
    rig.scheduler.advance(10.0);
    EXPECT_EQ(delegate.shell().judgeDeepLink(QUrl(u"brevane://x?message=No%20title"_s)).answer,
        Handover(Handover::refused, u"no card: the link has no title"_s));
    const RunningCopies::Verdict shown = delegate.shell().judgeDeepLink(QUrl(u"brevane://x?title=Loud"_s));
    EXPECT_EQ(shown.answer, Handover(Handover::taken));
    EXPECT_NE(delegate.cards().model().current()->title, u"Loud"_s) << "not before its answer is out";
    shown.open();
    rig.settle();
    EXPECT_EQ(delegate.cards().model().current()->title, u"Loud"_s);

    delegate.cards().settings().setMode(TriageMode::triage);
    // Taken as a base because cards held earlier would be in the count too.
    const int held = delegate.cards().model().heldCount();
    const RunningCopies::Verdict quiet =
        delegate.shell().judgeDeepLink(QUrl(u"brevane://x?title=Quiet&priority=urgent"_s));
    // Urgent cards pass in this mode, but a link's own claim of urgency does not count, so the
    // card is held.
    EXPECT_EQ(quiet.answer,
        Handover(Handover::held,
            u"card held and counted, not shown (triage mode: VIPs, codes, and anything urgent)"_s));
    quiet.open();
    rig.settle();
    EXPECT_EQ(delegate.cards().model().heldCount(), held + 1) << "a URL card never pierces the triage mode";
}

// On a desktop that shows no tray icons the log says at every launch how to reach Brevane, and a
// card says it once; where a tray shows the item, or the icon is switched off, neither says anything.
TEST(AppDelegateTest, WithoutATrayTheLogSaysWhereBrevaneIsAtEachLaunchAndACardOnce)
{
    DelegateRig rig;
    // The order of the rows matters: the third expects that the second has already shown the card,
    // which is remembered across relaunches through state the rig keeps.
    const struct
    {
        const char *what;
        bool trayShown;
        // Picks the wording of the hint: click, or move the pointer.
        QString openMode;
        QString menuBarIcon;
        QString says;
        bool card;
    } launches[] = {
        {"a tray shows the item", true, u"hover"_s, u"signal"_s, {}, false},
        {"no tray, click mode", false, u"click"_s, u"signal"_s, u"click the top centre of the screen"_s,
            true},
        {"no tray again: told already", false, u"hover"_s, u"signal"_s,
            u"move the pointer to the top centre of the screen"_s, false},
        {"no tray, icon switched off", false, u"hover"_s, u"hidden"_s, {}, false},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.what);
        // Order as in the rig's destructor. make() then starts a new launch over the same
        // defaults.
        rig.delegate.reset();
        rig.context.reset();
        AppDelegate &delegate = rig.make();
        // On the new tray, since make() replaced the pointer.
        rig.tray->setHostAvailable(launch.trayShown);
        delegate.cards().settings().setOpenMode(launch.openMode);
        delegate.cards().settings().setMenuBarIcon(launch.menuBarIcon);
        QStringList cards;
        // Catches each card by its title as the model records it, so one that is no longer current
        // would be counted too.
        const ObserverToken token =
            delegate.cards().model().recorded.add([&](const ActivityItem &card, bool) {
                if (card.title == u"Brevane is running"_s)
                    cards << card.message.value_or(QString());
            });
        LogCapture log;
        const auto wayInLines = [&] {
            return log.lines().filter(u"Brevane: no tray on this desktop shows status icons"_s);
        };
        delegate.applicationDidFinishLaunching();
        // One second before the grace ends nothing has been said; the 2 s below pass its end by
        // one second.
        rig.settle(ShellFeature::kTrayHostGrace - 1);
        EXPECT_TRUE(cards.isEmpty() && wayInLines().isEmpty()) << "a tray starting late gets its time";
        rig.settle(2);
        if (launch.says.isEmpty()) {
            EXPECT_TRUE(wayInLines().isEmpty());
        } else {
            ASSERT_EQ(wayInLines().size(), 1);
            EXPECT_TRUE(wayInLines().first().contains(launch.says)) << wayInLines().first().toStdString();
            EXPECT_TRUE(wayInLines().first().contains(
                u"xdg-open brevane://preferences or xdg-open brevane://history"_s));
        }
        ASSERT_EQ(cards.size(), launch.card ? 1 : 0);
        if (launch.card) {
            // The card repeats the log's way in: `says` is part of both.
            EXPECT_EQ(cards.first(),
                u"This desktop shows no tray icons. To open the panel, "_s + launch.says
                    + u"; its gear opens Preferences. You can also run xdg-open brevane://preferences, or "
                      u"xdg-open brevane://history for recent notifications."_s);
            ASSERT_TRUE(delegate.cards().model().current().has_value());
            EXPECT_TRUE(delegate.cards().model().current()->persistent) << "it stays until read";
        }
    }
}

TEST(AppDelegateTest, TheEmailVIPsPaneEditsTheMailFeaturesMailboxes)
{
    DelegateRig rig;
    AppDelegate &delegate = rig.make();
    // Needs no launch: the mail feature's store is connected when the delegate is built.
    EmailVIPsPaneModel *pane = delegate.prefs().preferences().emailVIPs();
    ASSERT_NE(pane, nullptr) << "without the mail feature's store the pane shows its header alone";
    ASSERT_NE(pane->mailboxes(), nullptr);
    EXPECT_EQ(pane->mailboxes()->count(), 0);
    pane->addMailbox();
    EXPECT_EQ(pane->mailboxes()->count(), 1);
    EXPECT_EQ(pane->mailboxes()->data(pane->mailboxes()->index(0), MailboxListModel::Role::TitleRole),
        u"New mailbox"_s);
}

TEST(AppDelegateTest, TerminationMarksTheRunAndTellsWhoClaimedIt)
{
    {
        SCOPED_TRACE("unclaimed: exit status 2");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        delegate.applicationDidFinishLaunching();
        LogCapture log;
        // The return value is the exit status: 2 when nobody claimed the shutdown, so that systemd
        // starts Brevane again, 0 when it was meant.
        EXPECT_EQ(delegate.applicationWillTerminate(), 2);
        // The watchers are stopped before the run counts as ended cleanly: a hang while stopping
        // them is then the crash it is at the next launch.
        EXPECT_EQ(delegate.terminationTrace(),
            (QStringList {u"flushHistory"_s, u"stopAudio"_s, u"stopEmailWatchers"_s, u"stopMessageWatcher"_s,
                u"markRunEnded"_s}));
        EXPECT_EQ(delegate.unclaimedSteps(), QStringList());
        EXPECT_TRUE(
            log.contains(u"Brevane: unclaimed shutdown — exiting 2 so its systemd user unit restarts it"_s));
        // False means ended, not crashed: an unclaimed end still went through the orderly
        // shutdown.
        EXPECT_FALSE(rig.defaults.boolValue(u"brevaneRunningCleanly"_s));
        EXPECT_EQ(rig.defaults.stringValue(u"lastTerminationIntent"_s),
            u"not deliberate (nothing claimed this shutdown)"_s);
    }
    {
        SCOPED_TRACE("taken over by a newer copy: claimed, normal exit, no restarted card next time");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        delegate.applicationDidFinishLaunching();
        int terminations = 0;
        // Replaced by a counter; the request ends here and the test process lives on to call
        // applicationWillTerminate() itself.
        delegate.shell().requestTermination = [&] { ++terminations; };
        delegate.shell().quitForTakeover();
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(delegate.applicationWillTerminate(), 0);
        EXPECT_EQ(rig.defaults.stringValue(u"lastTerminationIntent"_s),
            u"deliberate: taken over by a newer instance"_s);
        EXPECT_FALSE(rig.defaults.boolValue(u"brevaneRunningCleanly"_s));
    }
    {
        SCOPED_TRACE("Quit from the status menu, then the session powers off: the later claim names itself");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        delegate.applicationDidFinishLaunching();
        int terminations = 0;
        delegate.shell().requestTermination = [&] { ++terminations; };
        // The item is built only after a panel's first frame, so the menu is not there right after
        // the launch.
        ASSERT_TRUE(waitUntil([&] { return rig.tray->current() != nullptr; }, 60000))
            << "the launch made the status item";
        ASSERT_TRUE(rig.tray->choose(u"Quit Brevane"_s));
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(TerminationClaim::reason(), u"Quit menu item"_s);
        // The claim of the power-off replaces the reason "Quit menu item"; the exit status is 0
        // either way.
        rig.power->powerOff();
        EXPECT_EQ(delegate.applicationWillTerminate(), 0);
        EXPECT_EQ(rig.defaults.stringValue(u"lastTerminationIntent"_s),
            u"deliberate: system logout, restart, or shutdown"_s);
    }
    {
        SCOPED_TRACE("a logout alone: the power-off notice claims it, the session ends the process");
        DelegateRig rig;
        AppDelegate &delegate = rig.make();
        delegate.applicationDidFinishLaunching();
        int terminations = 0;
        delegate.shell().requestTermination = [&] { ++terminations; };
        rig.power->powerOff();
        // The session ends the process by itself, so asking for termination as well is not needed;
        // the claim alone turns the status from 2 into 0.
        EXPECT_EQ(terminations, 0);
        EXPECT_EQ(delegate.applicationWillTerminate(), 0);
    }
}

TEST(AppDelegateTest, OnlyADatabaseThatIsThereButUnreadableGetsTheAccessCard)
{
    // 4096 letters are no database: the file is there and can be opened, but not read as one.
    const auto damage = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    };
    struct Case
    {
        const char *name;
        bool onboarded;
        // Runs after the rig is built, so that the paths it asks for lie in the temporary home.
        std::function<void()> arrange;
        const char16_t *message; // null: no card
    };
    const std::vector<Case> cases = {
        {"Messages never set up: no permission problem", true, [] {}, nullptr},
        {"readable", true, [] { ChatDatabase chat(Paths::messagesDatabase()); }, nullptr},
        {"never onboarded: onboarding, not the card", false, [&] { damage(Paths::messagesDatabase()); },
            nullptr},
        {"the Messages database cannot be read", true, [&] { damage(Paths::messagesDatabase()); },
            u"Brevane can't read the Messages database. Tray icon › Setup Guide turns texts and codes back "
            u"on."},
        {"the notification database cannot be read", true,
            [&] { damage(Paths::notificationDatabaseDirectory() + u"/db"_s); },
            u"Brevane can't read the notification database. Tray icon › Setup Guide turns texts and codes "
            u"back "
            u"on."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRig rig;
        rig.defaults.setValue(u"hasCompletedOnboarding"_s, c.onboarded);
        c.arrange();
        AppDelegate &delegate = rig.make();
        delegate.applicationDidFinishLaunching();
        rig.settle(PrefsFeature::kOnboardingDelay);
        // This object exists in each case; its window() is null until the guide is shown.
        ASSERT_NE(delegate.prefs().onboardingWindow(), nullptr);
        EXPECT_EQ(delegate.prefs().onboardingWindow()->window() != nullptr, !c.onboarded)
            << "the guide shows at a launch until it was finished";
        // Brings the clock to 0.1 s before the card is due, as the onboarding delay is already
        // used up. The last 0.1 s then separates no card from the card.
        rig.settle(PrefsFeature::kFullDiskAccessCardDelay - PrefsFeature::kOnboardingDelay - 0.1);
        EXPECT_FALSE(delegate.cards().model().current().has_value());
        rig.settle(0.1);
        if (!c.message) {
            EXPECT_FALSE(delegate.cards().model().current().has_value());
            continue;
        }
        ASSERT_TRUE(delegate.cards().model().current().has_value());
        const ActivityItem &card = *delegate.cards().model().current();
        EXPECT_EQ(card.title, u"VIP texts are off"_s);
        EXPECT_EQ(card.message, QString::fromUtf16(c.message));
        EXPECT_EQ(card.symbol, u"exclamationmark.shield.fill"_s);
        EXPECT_EQ(card.duration, 10);
        EXPECT_FALSE(card.persistent);
        EXPECT_FALSE(card.emphasized);
        // The triage modes may not hold this card back, as it explains why texts and codes are not
        // coming.
        EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
    }
}

} // namespace
} // namespace brevane
