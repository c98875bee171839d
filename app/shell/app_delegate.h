#pragma once

#include "app/shell/shell_services.h"
#include "core/cards/activity_item.h"
#include "core/cards/rate_limiter.h"
#include "platform/notifications/notification_center.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class ActivityModel;
class AgentCardHandler;
class AIStore;
class AudioLevelsModel;
class BatteryModel;
class CalendarModel;
class CenterCardController;
class DisplayPrefs;
class EdgeGlowController;
class FocusTimerModel;
class HistoryStore;
class HoverEngine;
class LiveActivityModel;
class LyricsModel;
class NotchSurfaces;
class NowPlayingModel;
class PostServer;
class RemindersModel;
class RunningCopy;
class ScheduledWork;
class SettingsModel;
class ShelfModel;
class UpdaterController;
class VolumeModel;

// The composition root: creates every long-lived model in one fixed order,
// wires them together when launching finishes and keeps them for the life of
// the process. The models never find each other except through what is wired
// here. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(ShellServices services, QObject *parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    // Brings the whole system to life, in the fixed order of the launch steps.
    void applicationDidFinishLaunching();
    // Each URL in order (brevane: URLs from the desktop or a forwarding process).
    void applicationOpenURLs(const QList<QUrl> &urls);
    // The application is ending: flush, stop, markers; answers the exit
    // status the process must end with (2 when nobody claimed the shutdown).
    [[nodiscard]] int applicationWillTerminate();

    // A newer copy took over: this one claims its shutdown and quits.
    void quitForTakeover();
    // The Quit command.
    void quitAction();

    // Asks the application to end (its event loop returns); replaced in tests.
    std::function<void()> requestTermination;

    // The steps the launch ran, in order (their names as written here).
    [[nodiscard]] const QStringList &launchTrace() const { return m_launchTrace; }

    // Objects, in creation order.
    [[nodiscard]] ActivityModel &model() { return *m_model; }
    [[nodiscard]] NowPlayingModel &nowPlaying() { return *m_nowPlaying; }
    [[nodiscard]] ShelfModel &shelf() { return *m_shelf; }
    [[nodiscard]] BatteryModel &battery() { return *m_battery; }
    [[nodiscard]] EdgeGlowController &edgeGlow() { return *m_edgeGlow; }
    [[nodiscard]] CenterCardController &centerCards() { return *m_centerCards; }
    [[nodiscard]] const std::optional<QUuid> &lastFlashedCard() const { return m_lastFlashedCard; }
    [[nodiscard]] CalendarModel &calendar() { return *m_calendar; }
    [[nodiscard]] RemindersModel &reminders() { return *m_reminders; }
    [[nodiscard]] SettingsModel &settings() { return *m_settings; }
    [[nodiscard]] AudioLevelsModel &audioLevels() { return *m_audioLevels; }
    [[nodiscard]] VolumeModel &volume() { return *m_volume; }
    [[nodiscard]] LyricsModel &lyrics() { return *m_lyrics; }
    [[nodiscard]] AIStore &aiStore() { return *m_aiStore; }
    [[nodiscard]] FocusTimerModel &focusTimer();
    [[nodiscard]] LiveActivityModel &live();
    [[nodiscard]] PostServer &server();
    [[nodiscard]] RateLimiter &deepLinkLimiter() { return m_deepLinkLimiter; }
    [[nodiscard]] RateLimiter &otpLimiter() { return m_otpLimiter; }
    [[nodiscard]] UpdaterController &updaterController() { return *m_updaterController; }
    [[nodiscard]] bool enginesStarted() const { return m_enginesStarted; }
    [[nodiscard]] HistoryStore &historyStore() { return *m_historyStore; }
    [[nodiscard]] NotchSurfaces &surfaces() { return *m_surfaces; }
    [[nodiscard]] DisplayPrefs &displayPrefs() { return *m_displayPrefs; }
    [[nodiscard]] HoverEngine &hover() { return *m_hover; }
    [[nodiscard]] ShellServices &services() { return m_services; }
    [[nodiscard]] QQmlEngine &engine() { return m_engine; }
    // Whether the lazy objects exist yet.
    [[nodiscard]] bool hasFocusTimer() const { return m_focusTimer != nullptr; }
    [[nodiscard]] bool hasLive() const { return m_live != nullptr; }
    [[nodiscard]] bool hasServer() const { return m_server != nullptr; }

    // Card presentation.
    void cardPresented(const ActivityItem &card);
    void playCardSound(const ActivityItem &card);
    void announceCard(const ActivityItem &card);
    void currentCardChanged();

    // The URL scheme: one URL.
    void handleDeepLink(const QUrl &url);

    static constexpr double kRestartedCardDelay = 2.0;
    static constexpr double kLaunchAgentCheckDelay = 3.0;
    static constexpr double kOnboardingDelay = 0.8;
    static constexpr double kFullDiskAccessCardDelay = 2.5;
    static constexpr double kForceTerminateDelay = 3.0;

private:
    void step(const char *name);

    // The launch steps, in order.
    void checkPreviousRun();
    void installPowerOffObserver();
    void observeCrashReportOptIn();
    void takeOverOtherInstances();
    [[nodiscard]] bool offerMoveToApplications();
    void disableLegacyLaunchAgent();
    void ensurePrivateFiles();
    void installMainMenu();
    void scheduleLaunchAgentCheck();
    void installSurfaces();
    void installModelHooks();
    void installHistoryHooks();
    void installTimerHooks();
    void startNowPlaying();
    void startBattery();
    void setUpCenterCard();
    void startCalendar();
    void startAudio();
    void installMouseMonitors();
    void installWorkspaceObservers();
    void rebuildStatusItem();
    void setUpReminders();
    void subscribeToSettings();
    void startEngines();
    void registerObservers();
    void startFocusPolling();
    void firstRunOrMissingAccess();

    void forceTerminateStragglers();
    void postRestartedCard();
    void applyHideFromCapture(bool hidden);
    [[nodiscard]] std::unique_ptr<ScheduledWork> later(double seconds, std::function<void()> work);

    ShellServices m_services;
    QQmlEngine m_engine;
    // Creation order.
    std::unique_ptr<ActivityModel> m_model;
    std::unique_ptr<NowPlayingModel> m_nowPlaying;
    std::unique_ptr<ShelfModel> m_shelf;
    std::unique_ptr<BatteryModel> m_battery;
    std::unique_ptr<EdgeGlowController> m_edgeGlow;
    std::unique_ptr<CenterCardController> m_centerCards;
    std::optional<QUuid> m_lastFlashedCard;
    std::unique_ptr<CalendarModel> m_calendar;
    std::unique_ptr<RemindersModel> m_reminders;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<AudioLevelsModel> m_audioLevels;
    std::unique_ptr<VolumeModel> m_volume;
    std::unique_ptr<LyricsModel> m_lyrics;
    std::unique_ptr<AIStore> m_aiStore;
    std::unique_ptr<FocusTimerModel> m_focusTimer;
    std::unique_ptr<LiveActivityModel> m_live;
    std::unique_ptr<PostServer> m_server;
    RateLimiter m_deepLinkLimiter;
    RateLimiter m_otpLimiter;
    std::unique_ptr<UpdaterController> m_updaterController;
    bool m_enginesStarted = false;
    std::unique_ptr<HistoryStore> m_historyStore;
    std::unique_ptr<DisplayPrefs> m_displayPrefs;
    std::unique_ptr<NotchSurfaces> m_surfaces;
    std::unique_ptr<HoverEngine> m_hover;
    std::unique_ptr<AgentCardHandler> m_agentCards;
    bool m_wasQuiet = false;

    QStringList m_launchTrace;
    bool m_launched = false;
    std::vector<ObservationToken> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<std::unique_ptr<ScheduledWork>> m_deferred;
    std::vector<std::shared_ptr<RunningCopy>> m_stragglers;
};

} // namespace brevane
