#include "app/shell/app_delegate.h"

#include "app/api/post_server.h"
#include "app/base/config_files.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/helper_process.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"
#include "app/messages/ai_store.h"
#include "app/shell/agent_card_handler.h"
#include "app/shell/hover_engine.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/shell/termination_claim.h"
#include "app/shell/updater_controller.h"
#include "app/surface/center_card_controller.h"
#include "app/surface/display_prefs.h"
#include "app/surface/edge_glow_controller.h"
#include "app/surface/live_activity_model.h"
#include "core/cards/card_announcement.h"
#include "core/shell/deep_link.h"
#include "platform/accessibility/announcer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/workspace_events.h"
#include "platform/dispatch/scheduler.h"
#include "platform/instances/running_copies.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/screens/screens.h"
#include "platform/screens/window_utilities.h"
#include "platform/sound/system_sounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

const QString kRunningCleanlyKey = u"brevaneRunningCleanly"_s;
const QString kRunningPIDKey = u"brevaneRunningPID"_s;
const QString kOnboardingKey = u"hasCompletedOnboarding"_s;

// Where the restarted card sends people who see it often.
constexpr char kSupportAddress[] = "https://brevane.app/support";

// launchctl normally answers at once; a hung one must not freeze start-up.
constexpr int kHelperWaitMs = 10000;

RateLimiter::Clock clockOf(Scheduler &scheduler)
{
    return [&scheduler] { return double(scheduler.now().toMSecsSinceEpoch()) / 1000.0; };
}

ShellServices checked(ShellServices services)
{
    if (!services.scheduler)
        services.scheduler = &systemScheduler();
    if (!services.defaults)
        services.defaults = &UserDefaults::standard();
    return services;
}

} // namespace

AppDelegate::AppDelegate(ShellServices services, QObject *parent)
    : QObject(parent)
    , m_services(checked(std::move(services)))
    , m_model(std::make_unique<ActivityModel>(*m_services.scheduler))
    , m_nowPlaying(std::make_unique<NowPlayingModel>())
    , m_shelf(std::make_unique<ShelfModel>())
    , m_battery(std::make_unique<BatteryModel>())
    , m_edgeGlow(std::make_unique<EdgeGlowController>(m_engine, *m_services.scheduler))
    , m_centerCards(std::make_unique<CenterCardController>())
    , m_calendar(std::make_unique<CalendarModel>())
    , m_reminders(std::make_unique<RemindersModel>())
    , m_settings(std::make_unique<SettingsModel>(*m_services.defaults))
    , m_audioLevels(std::make_unique<AudioLevelsModel>())
    , m_volume(std::make_unique<VolumeModel>())
    , m_lyrics(std::make_unique<LyricsModel>())
    , m_aiStore(std::make_unique<AIStore>())
    , m_deepLinkLimiter(12, 10.0, clockOf(*m_services.scheduler))
    , m_otpLimiter(6, 60.0, clockOf(*m_services.scheduler))
    , m_updaterController(std::make_unique<UpdaterController>(*m_services.defaults))
    , m_historyStore(std::make_unique<HistoryStore>(*m_services.scheduler))
    , m_displayPrefs(std::make_unique<DisplayPrefs>(*m_services.defaults))
{
    requestTermination = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // The views' module is linked in and registered under qrc:/.
    m_engine.addImportPath(u"qrc:/"_s);
    // The panels and the engine that opens them exist from the start, empty:
    // nothing is built or watched before launching finishes.
    m_surfaces = std::make_unique<NotchSurfaces>(*m_services.screens, *m_displayPrefs, *m_settings,
        *m_services.windowList, *m_services.overlayWindows, *m_services.scheduler,
        [this](OverlaySurface &surface) {
            NotchViewModels models;
            models.activity = m_model.get();
            models.settings = m_settings.get();
            models.nowPlaying = m_nowPlaying.get();
            models.aiStore = m_aiStore.get();
            models.live = [this]() -> LiveActivityModel & { return live(); };
            return makeNotchPanel(m_engine, surface, models, m_settings->hideFromCapture());
        });
    m_hover = std::make_unique<HoverEngine>(
        *m_surfaces, *m_services.pointer, *m_services.dragPasteboard, *m_settings, *m_model,
        [this] { return live().kinds(); }, *m_services.scheduler);
}

AppDelegate::~AppDelegate()
{
    // The engine and the panels go first: they watch the models below.
    m_hover.reset();
    m_surfaces.reset();
    m_server.reset();
}

FocusTimerModel &AppDelegate::focusTimer()
{
    if (!m_focusTimer)
        m_focusTimer = std::make_unique<FocusTimerModel>();
    return *m_focusTimer;
}

LiveActivityModel &AppDelegate::live()
{
    if (!m_live) {
        FocusTimerModel &timer = focusTimer();
        m_live = std::make_unique<LiveActivityModel>(
            *m_settings, *m_model, *m_calendar, *m_nowPlaying, timer, *m_services.scheduler);
    }
    return *m_live;
}

PostServer &AppDelegate::server()
{
    if (!m_server)
        m_server = std::make_unique<PostServer>(*m_model, *m_services.scheduler, m_services.localAPIPort);
    return *m_server;
}

void AppDelegate::step(const char *name)
{
    m_launchTrace.append(QString::fromLatin1(name));
}

std::unique_ptr<ScheduledWork> AppDelegate::later(double seconds, std::function<void()> work)
{
    return m_services.scheduler->schedule(seconds, std::move(work));
}

// ---------------------------------------------------------------------------
// Launch

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;

    checkPreviousRun();
    installPowerOffObserver();
    observeCrashReportOptIn();
    takeOverOtherInstances();
    if (offerMoveToApplications())
        return;
    disableLegacyLaunchAgent();
    ensurePrivateFiles();
    installMainMenu();

    step("wasQuiet");
    m_wasQuiet = m_settings->mode() != TriageMode::everything;

    scheduleLaunchAgentCheck();
    installSurfaces();
    installModelHooks();
    installHistoryHooks();
    installTimerHooks();
    startNowPlaying();
    startBattery();
    setUpCenterCard();
    startCalendar();
    startAudio();
    installMouseMonitors();
    installWorkspaceObservers();
    rebuildStatusItem();
    setUpReminders();
    subscribeToSettings();
    startEngines();
    registerObservers();
    startFocusPolling();
    firstRunOrMissingAccess();
}

void AppDelegate::checkPreviousRun()
{
    step("checkPreviousRun");
    UserDefaults &defaults = *m_services.defaults;
    const bool wasRunning = defaults.boolValue(kRunningCleanlyKey);
    const qint64 oldPID = defaults.integerValue(kRunningPIDKey);
    defaults.setValue(kRunningCleanlyKey, true);
    defaults.setValue(kRunningPIDKey, qint64(QCoreApplication::applicationPid()));
    if (!wasRunning)
        return;
    // Only a positive 32-bit value is a process id; anything else is not probed.
    if (oldPID > 0 && oldPID <= INT32_MAX && oldPID != QCoreApplication::applicationPid()
        && m_services.processExists && m_services.processExists(oldPID)) {
        qCInfo(lcShell).noquote()
            << u"Brevane: previous instance (pid %1) still alive — takeover, not a crash"_s.arg(oldPID);
        return;
    }
    qCInfo(lcShell).noquote() << u"Brevane: previous run did not terminate cleanly — surfacing it"_s;
    m_deferred.push_back(later(kRestartedCardDelay, [this] { postRestartedCard(); }));
}

void AppDelegate::postRestartedCard()
{
    ActivityItem card;
    card.id = QUuid::createUuid();
    card.title = u"Brevane restarted"_s;
    card.message =
        u"It quit unexpectedly and is running again. Nothing was lost. If this keeps happening, let me "
        u"know at "_s
        + QString::fromLatin1(kSupportAddress) + u"."_s;
    card.symbol = u"arrow.clockwise"_s;
    card.duration = 10;
    card.persistent = false;
    card.holdPolicy = HoldPolicy::never;
    card.emphasized = false;
    m_model->post(card);
}

void AppDelegate::installPowerOffObserver()
{
    step("installPowerOffObserver");
    // Hook point: the session's power-off notice (logind) belongs to launch at
    // login and crash recovery, which is not built yet.
}

void AppDelegate::observeCrashReportOptIn()
{
    step("observeCrashReportOptIn");
    // Hook point: crash reporting is not built yet.
}

void AppDelegate::takeOverOtherInstances()
{
    step("takeOverOtherInstances");
    if (!m_services.runningCopies || !m_services.takeOverOtherCopies)
        return;
    QList<std::shared_ptr<RunningCopy>> others = m_services.runningCopies->olderCopies();
    if (others.isEmpty())
        return;
    qCInfo(lcShell).noquote() << u"Brevane: found %1 other running instance(s); taking over"_s.arg(
        others.size());
    for (const std::shared_ptr<RunningCopy> &copy : others)
        copy->terminate();
    m_stragglers.assign(others.begin(), others.end());
    m_deferred.push_back(later(kForceTerminateDelay, [this] { forceTerminateStragglers(); }));
}

void AppDelegate::forceTerminateStragglers()
{
    const std::vector<std::shared_ptr<RunningCopy>> stragglers = std::exchange(m_stragglers, {});
    for (const std::shared_ptr<RunningCopy> &copy : stragglers) {
        if (copy->isTerminated())
            continue;
        qCInfo(lcShell).noquote() << u"Brevane: old instance (pid %1) ignored terminate; forcing"_s.arg(
            copy->processIdentifier());
        copy->forceTerminate();
    }
}

bool AppDelegate::offerMoveToApplications()
{
    step("offerMove");
    // Hook point: moving the application into place is not built yet; the
    // launch goes on.
    return false;
}

void AppDelegate::disableLegacyLaunchAgent()
{
    step("disableLegacyLaunchAgent");
    const QString home = Paths::home();
    const QString plist = home + u"/Library/LaunchAgents/com.zeltak.agent.plist"_s;
    if (!QFileInfo::exists(plist))
        return;
    qCInfo(lcShell).noquote()
        << u"Brevane: legacy launchd agent found; disabling it (Brevane.app replaces it)"_s;
    const std::unique_ptr<QProcess> bootout = HelperProcess::make(
        u"/bin/launchctl"_s, {u"bootout"_s, u"gui/%1/com.zeltak.agent"_s.arg(::getuid())});
    bootout->start();
    if (!bootout->waitForStarted(kHelperWaitMs)) {
        qCInfo(lcShell).noquote() << u"Brevane: launchctl bootout failed: "_s + bootout->errorString();
    } else if (!bootout->waitForFinished(kHelperWaitMs)) {
        bootout->kill();
        bootout->waitForFinished(kHelperWaitMs);
    }
    const QString folder = home + u"/Library/LaunchAgents/disabled"_s;
    if (!QDir().mkpath(folder)) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: could not create "_s
                + folder;
        return;
    }
    const QString target = folder + u"/com.zeltak.agent.plist"_s;
    // A plist of that name already in the folder is not replaced: the move fails
    // and the next launch tries again.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: "_s + target
                + u" already exists"_s;
        return;
    }
    QFile file(plist);
    if (!file.rename(target)) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: "_s + file.errorString();
        return;
    }
    qCInfo(lcShell).noquote() << u"Brevane: legacy agent plist moved to LaunchAgents/disabled"_s;
}

void AppDelegate::ensurePrivateFiles()
{
    step("ensurePrivateDirectory");
    ConfigFiles::ensurePrivateDirectory();
}

void AppDelegate::installMainMenu()
{
    step("installMainMenu");
    // Hook point: the status item and its menus are not built yet.
}

void AppDelegate::scheduleLaunchAgentCheck()
{
    step("scheduleLaunchAgentCheck");
    // Hook point: the launch-at-login agent's reconciliation is not built yet;
    // it runs kLaunchAgentCheckDelay after this step once it is.
}

void AppDelegate::installSurfaces()
{
    step("syncSurfaces");
    m_surfaces->onSynced = [this] { m_hover->updateSurfaceHover(false, false); };
    m_surfaces->syncSurfaces();

    step("observeScreenChanges");
    for (auto signal : {&Screens::screenAdded, &Screens::screenRemoved, &Screens::screenChanged})
        m_connections.push_back(connect(
            m_services.screens.get(), signal, m_surfaces.get(), [this] { m_surfaces->screensChanged(); }));

    step("observeDisplayPrefs");
    m_connections.push_back(connect(m_displayPrefs.get(), &DisplayPrefs::stylesChanged, m_surfaces.get(),
        [this] { m_surfaces->syncSurfaces(); }));
}

void AppDelegate::installModelHooks()
{
    step("shelfCopyFailedHook");
    // Hook point: the shelf failure card comes with the shelf's copying.

    step("triageModeSource");
    m_model->triageMode = [this] { return m_settings->mode(); };
}

void AppDelegate::installHistoryHooks()
{
    step("recordHook");
    m_model->onRecord = [this](const ActivityItem &card, bool held) {
        if (m_settings->keepHistory())
            m_historyStore->record(card, held);
    };

    step("keepHistorySubscription");
    const auto keepHistoryChanged = [this] {
        if (!m_settings->keepHistory())
            m_historyStore->clear();
    };
    m_connections.push_back(connect(m_settings.get(), &SettingsModel::keepHistoryChanged, this,
        keepHistoryChanged, Qt::QueuedConnection));
    QMetaObject::invokeMethod(this, keepHistoryChanged, Qt::QueuedConnection);
}

void AppDelegate::installTimerHooks()
{
    step("timerPhaseEndedHook");
    // The focus timer exists from here on; its phase card is a hook point until
    // the timer cards are built.
    (void)focusTimer();

    step("timerActionHook");
    // Hook point: the timer buttons of timer cards come with the timer cards.

    step("presentHook");
    m_model->onPresent = [this](const ActivityItem &card) { cardPresented(card); };

    step("userDismissHook");
    m_model->onUserDismiss = [this] { m_hover->closeAllPanels(); };
}

void AppDelegate::startNowPlaying()
{
    step("startNowPlaying");
    // Hook point: the now-playing stream is not built yet.
}

void AppDelegate::startBattery()
{
    step("startBattery");
    // Hook points: the battery readings, the battery window and the battery
    // cards (alerter hook and the info, detail and temperature subscriptions)
    // are not built yet.
    step("observeOpenBattery");
    step("batteryAlerterHook");
    step("batterySubscriptions");
}

void AppDelegate::setUpCenterCard()
{
    step("setUpCenterCard");
    m_centerCards->setUp(*m_model, *m_aiStore, m_engine);

    step("currentCardSubscription");
    m_connections.push_back(connect(
        m_model.get(), &ActivityModel::currentChanged, this, [this] { currentCardChanged(); },
        Qt::QueuedConnection));
}

void AppDelegate::startCalendar()
{
    step("meetingStartingHook");
    // Hook point: meeting cards come with the calendar.
    step("startCalendar");
    // Hook point: the calendar's refresh is not built yet.
}

void AppDelegate::startAudio()
{
    step("startAudioLevels");
    // Hook point: the audio analysis is not built yet.

    step("nowPlayingToAudioLevels");
    const auto follow = [this] {
        const std::optional<NowPlayingInfo> &info = m_nowPlaying->info();
        const bool playing = info.has_value() && info->playing;
        if (playing == m_audioLevels->wantsRun())
            return;
        m_audioLevels->setWantsRun(playing);
        m_audioLevels->updateRunning();
    };
    m_connections.push_back(connect(m_nowPlaying.get(), &NowPlayingModel::infoChanged, this, follow));

    step("startVolume");
    // Hook point: following the output volume is not built yet.
}

void AppDelegate::installMouseMonitors()
{
    step("installMouseMonitors");
    m_hover->installMouseMonitors();
}

void AppDelegate::installWorkspaceObservers()
{
    step("observeWorkspace");
    if (WorkspaceEvents *workspace = m_services.workspace.get()) {
        for (auto signal : {&WorkspaceEvents::activeSpaceChanged, &WorkspaceEvents::applicationActivated})
            m_connections.push_back(connect(
                workspace, signal, m_surfaces.get(), [this] { m_surfaces->fullScreenMayHaveChanged(); }));
    }
    m_surfaces->checkFullScreen();
}

void AppDelegate::rebuildStatusItem()
{
    step("rebuildStatusItem");
    // Hook point: the status item is not built yet.
}

void AppDelegate::setUpReminders()
{
    step("reminders");
    // Hook point: reading reminders is not built yet.
}

void AppDelegate::subscribeToSettings()
{
    step("settingsSubscriptions");
    const auto hideFromCapture = [this] { applyHideFromCapture(m_settings->hideFromCapture()); };
    m_connections.push_back(connect(m_settings.get(), &SettingsModel::hideFromCaptureChanged, this,
        hideFromCapture, Qt::QueuedConnection));
    QMetaObject::invokeMethod(this, hideFromCapture, Qt::QueuedConnection);
    // The reminders, notification-mirror and status-item subscriptions come
    // with their subsystems.
}

void AppDelegate::applyHideFromCapture(bool hidden)
{
    m_surfaces->applyHideFromCapture(hidden);
    m_centerCards->setHiddenFromCapture(hidden);
    m_edgeGlow->setHiddenFromCapture(hidden);
    WindowUtilities::privacyLog(hidden ? u"hide from capture on"_s : u"hide from capture off"_s);
}

void AppDelegate::startEngines()
{
    step("startEngines");
    if (m_enginesStarted)
        return;
    m_enginesStarted = true;
    if (m_services.frontmost) {
        m_agentCards =
            std::make_unique<AgentCardHandler>(*m_model, *m_settings, *m_historyStore, *m_services.frontmost);
        server().onAgent = m_agentCards->onAgent();
    }
    server().start(6);
    // The Messages watcher, the notification mirror and the e-mail watchers
    // start here once they are built.
}

void AppDelegate::registerObservers()
{
    step("registerObservers");
    // Hook point: the in-process observers (VIP and e-mail changes, Preferences,
    // history, test and battery preview cards, Focus changes) arrive with the
    // windows and sources they drive.
}

void AppDelegate::startFocusPolling()
{
    step("startFocusPolling");
    // Hook point: Focus synchronisation is not built yet.
}

void AppDelegate::firstRunOrMissingAccess()
{
    step("firstRunOrMissingAccess");
    // Hook points: the onboarding window (after kOnboardingDelay when
    // "hasCompletedOnboarding" is false) and the Full Disk Access probe and
    // its card (after kFullDiskAccessCardDelay) come with onboarding and the
    // permissions model.
}

// ---------------------------------------------------------------------------
// Card presentation

void AppDelegate::cardPresented(const ActivityItem &card)
{
    playCardSound(card);
    announceCard(card);
    m_hover->setPanelHeldShutUntilExit(false);
    // The card becomes current after this hook returns; the engine must see it.
    QMetaObject::invokeMethod(
        this, [this] { m_hover->updateSurfaceHover(false, false); }, Qt::QueuedConnection);
}

void AppDelegate::playCardSound(const ActivityItem &card)
{
    if (!m_settings->cardSounds() || !card.sound || !m_services.sounds)
        return;
    const auto [name, allowed] = [&]() -> std::pair<const char *, bool> {
        switch (*card.sound) {
        case CardSound::vip:
            return {"Glass", m_settings->soundVIP()};
        case CardSound::urgent:
            return {"Sosumi", m_settings->soundUrgent()};
        case CardSound::otp:
            return {"Tink", m_settings->soundOTP()};
        case CardSound::meeting:
            return {"Ping", m_settings->soundMeeting()};
        case CardSound::agentDone:
            return {"Hero", m_settings->soundAgent()};
        case CardSound::agentNeedsYou:
            return {"Submarine", m_settings->soundAgent()};
        case CardSound::timer:
            return {"Bottle", m_settings->soundTimer()};
        }
        return {nullptr, false};
    }();
    if (name && allowed)
        (void)m_services.sounds->play(QString::fromLatin1(name));
}

void AppDelegate::announceCard(const ActivityItem &card)
{
    if (!m_services.announcer || !m_services.announcer->isScreenReaderRunning())
        return;
    const CardAnnouncement::Kind kind = CardAnnouncement::kind(card);
    m_services.announcer->announce(CardAnnouncement::text(kind, card.title, card.message), 90);
}

void AppDelegate::currentCardChanged()
{
    const std::optional<ActivityItem> &current = m_model->current();
    m_centerCards->currentCardChanged(current.has_value(), m_settings->showCardsInCenter());
    if (!current)
        return;
    // A card flashes the edge at most once, however often it becomes current.
    if (m_lastFlashedCard == current->id)
        return;
    if (!m_settings->edgeFlash())
        return;
    std::optional<CardFlash> style = current->flashStyle;
    if (!style && current->emphasized)
        style = CardFlash::red;
    if (!style)
        return;
    // One remembered id is not enough for "at most once": a card that pushed
    // this one aside flashes in between, so the edge glow remembers the cards
    // it flashed.
    if (m_edgeGlow->flash(current->id, *style))
        m_lastFlashedCard = current->id;
}

// ---------------------------------------------------------------------------
// URL scheme

void AppDelegate::applicationOpenURLs(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        handleDeepLink(url);
}

void AppDelegate::handleDeepLink(const QUrl &url)
{
    if (!DeepLink::isOwn(url))
        return;
    // Every URL of the scheme counts, Preferences included, before anything else is read.
    if (!m_deepLinkLimiter.allow()) {
        qCInfo(lcShell).noquote() << DeepLink::rateLimitedLine.toString();
        return;
    }
    const DeepLink::Outcome outcome = DeepLink::interpret(url, QUuid::createUuid());
    for (const QString &line : outcome.logLines)
        qCInfo(lcShell).noquote() << line;
    switch (outcome.action) {
    case DeepLink::Outcome::Action::openPreferences:
        NotificationCenter::defaultCenter().post(u"BrevaneOpenPreferences"_s);
        break;
    case DeepLink::Outcome::Action::postCard:
        if (outcome.card)
            m_model->post(*outcome.card);
        break;
    case DeepLink::Outcome::Action::nothing:
        break;
    }
}

// ---------------------------------------------------------------------------
// Termination

void AppDelegate::quitForTakeover()
{
    // Claimed, so that the restart agent does not start this copy again and the
    // next launch does not take it for a crash.
    TerminationClaim::claim(u"taken over by a newer instance"_s);
    requestTermination();
}

void AppDelegate::quitAction()
{
    TerminationClaim::claim(u"Quit menu item"_s);
    requestTermination();
}

int AppDelegate::applicationWillTerminate()
{
    m_historyStore->flush();
    // Now playing and the Messages and e-mail watchers stop here once they are built.
    m_services.defaults->setValue(kRunningCleanlyKey, false);
    LaunchAgent::noteTerminationIntent(*m_services.defaults);
    if (TerminationClaim::isClaimed())
        return 0;
    qCInfo(lcShell).noquote()
        << u"Brevane: unclaimed shutdown — exiting 2 so its systemd user unit restarts it"_s;
    return 2;
}

} // namespace brevane
