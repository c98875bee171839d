#pragma once

#include "app/base/feature.h"
#include "app/base/observer_list.h"
#include "app/base/permissions_model.h"
#include "app/cards/focus_filter.h"
#include "core/cards/rate_limiter.h"
#include "platform/instances/running_copies.h"

#include <QList>
#include <QMetaObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class AppContext;
class FocusFilterService;
class CrashReporting;
class FocusSync;
class LaunchAgent;
class MainMenuShortcuts;
class MoveOffer;
class StatusMenu;
class CalendarFeature;
class CardsFeature;
class HoverEngine;
class MediaFeature;
class MessagesFeature;
class NotchSurfaces;
class RunningCopy;
class ScheduledWork;
class SurfaceFeature;
class UpdaterController;

// The shell area: the run's bookkeeping (previous run, takeover of older
// copies, the private folder, termination and its exit status), the notch
// panels of every screen and the hover engine that opens them, capture hiding,
// the updater and the brevane: URL scheme. The panels and the engine exist
// from the start, empty: nothing is built or watched before launching
// finishes.
class ShellFeature final : public Feature
{
public:
    ShellFeature(AppContext &context, CardsFeature &cards, MessagesFeature &messages, MediaFeature &media,
        SurfaceFeature &surface);
    ~ShellFeature() override;
    Q_DISABLE_COPY_MOVE(ShellFeature)

    static constexpr double kRestartedCardDelay = 2.0;
    static constexpr double kLaunchAgentCheckDelay = 3.0;
    static constexpr double kForceTerminateDelay = 3.0;
    // Seconds before asking whether a tray shows the status item: a panel started with the session
    // may register its tray a moment after Brevane.
    static constexpr double kTrayHostGrace = 10.0;
    // Seconds the status item waits for the first panel's first frame before it is built anyway (a
    // panel replaced or covered before it ever drew).
    static constexpr double kStatusItemLatest = 2.0;
    // Set once the card telling where Brevane is on a desktop without a tray was shown.
    static constexpr char kToldWayInWithoutTrayKey[] = "toldWayInWithoutTray";

    [[nodiscard]] NotchSurfaces &surfaces() { return *m_surfaces; }
    [[nodiscard]] HoverEngine &hover() { return *m_hover; }
    [[nodiscard]] UpdaterController &updaterController() { return *m_updaterController; }
    [[nodiscard]] RateLimiter &deepLinkLimiter() { return m_deepLinkLimiter; }
    // Null when the context has no tray.
    [[nodiscard]] StatusMenu *statusMenu() { return m_statusMenu.get(); }
    [[nodiscard]] FocusSync &focusSync() { return *m_focusSync; }
    // Null when the context has no login services.
    [[nodiscard]] LaunchAgent *launchAgent() { return m_launchAgent.get(); }
    [[nodiscard]] FocusFilterService &focusFilterService() { return *m_focusFilterService; }
    // The Focus filter applied now, as the Focus poll reads it.
    [[nodiscard]] std::optional<BrevaneFocusFilter::Applied> appliedFocusFilter() const;
    [[nodiscard]] PermissionsModel &permissions() { return *m_permissions; }
    // Whether this build can send crash reports anywhere (the opt-in is offered only then).
    [[nodiscard]] bool crashReportsAvailable() const;

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

    // The URL scheme: one URL.
    void handleDeepLink(const QUrl &url);
    // The same in two steps, for a URL another process handed over: what it asks is decided now (the
    // rate limit, its contents, whether the triage mode holds its card) and the verdict's answer can
    // go to that process before the verdict's open() does it.
    [[nodiscard]] RunningCopies::Verdict judgeDeepLink(const QUrl &url);

    // Asks the application to end (its event loop returns); replaced in tests.
    std::function<void()> requestTermination;
    // Every copy this launch took over has ended (on its own or forced): what they stored while
    // they ran beside this one is final.
    std::function<void()> otherCopiesEnded;
    // A newer copy took over: this one claims its shutdown and quits.
    void quitForTakeover();
    // The Quit command.
    void quitAction();
    // After termination's steps: 0 when someone claimed the shutdown, else 2,
    // so that Brevane's systemd user unit starts it again.
    [[nodiscard]] int exitStatus() const;

private:
    void checkPreviousRun();
    void postRestartedCard();
    void takeOverOtherInstances();
    void forceTerminateStragglers();
    void disableLegacyLaunchAgent();
    void installSurfaces();
    void observeScreens();
    void observeWorkspace();
    void subscribeToSettings();
    void applyHideFromCapture(bool hidden);
    void installMainMenu();
    void installPowerOffObserver();
    void registerFocusObservers();
    void rebuildStatusItem();
    void buildStatusItemAfterFirstFrame();
    void tellWayInWithoutTray();
    void refreshStatusItem();
    void checkDatabaseAccess();
    void postAccessOffCard(const PermissionsModel::Probe &probe);

    AppContext &m_context;
    CardsFeature &m_cards;
    SurfaceFeature &m_surface;
    RateLimiter m_deepLinkLimiter;
    std::unique_ptr<UpdaterController> m_updaterController;
    std::unique_ptr<NotchSurfaces> m_surfaces;
    std::unique_ptr<HoverEngine> m_hover;
    std::unique_ptr<FocusFilterService> m_focusFilterService;
    std::unique_ptr<FocusSync> m_focusSync;
    std::unique_ptr<StatusMenu> m_statusMenu;
    // Set from the launch until the first panel's first frame (or the latest wait) built the item.
    bool m_statusItemAwaitsFirstFrame = false;
    std::unique_ptr<MainMenuShortcuts> m_mainMenu;
    std::unique_ptr<LaunchAgent> m_launchAgent;
    std::unique_ptr<MoveOffer> m_moveOffer;
    std::unique_ptr<CrashReporting> m_crashReporting;
    std::unique_ptr<PermissionsModel> m_permissions;
    std::vector<ObserverToken> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<std::unique_ptr<ScheduledWork>> m_deferred;
    std::vector<std::shared_ptr<RunningCopy>> m_stragglers;
};

} // namespace brevane
