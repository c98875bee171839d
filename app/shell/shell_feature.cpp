/*
 * Builds the notch panels, hover engine, Focus handling, status menu and optional start-up
 * helpers, then hands out the launch and termination work as lists of named steps. Panels come
 * from a factory that gathers models from the other features, and each finished panel sync runs
 * the hover engine. Settings, screen, workspace and card events reach these parts through
 * connections and observers kept in lists, and delayed work stays in `m_deferred`. Two defaults
 * values carry a run's state to the next launch, where they tell a takeover from a crash. Intended
 * exits claim the termination before asking for it, because the exit status depends on that claim.
 */
#include "app/shell/shell_feature.h"

#include "app/base/app_context.h"
#include "app/base/build_version.h"
#include "app/base/config_files.h"
#include "app/base/permissions_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/media/media_feature.h"
#include "app/messages/messages_feature.h"
#include "app/prefs/prefs_feature.h"
#include "app/shell/crash_reporting.h"
#include "app/shell/focus_sync.h"
#include "app/shell/hover_engine.h"
#include "app/shell/launch_agent.h"
#include "app/shell/main_menu.h"
#include "app/shell/move_offer.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/shell/overlay_surface.h"
#include "app/shell/status_menu.h"
#include "app/shell/termination_claim.h"
#include "app/shell/updater_controller.h"
#include "app/surface/display_prefs.h"
#include "app/surface/live_activity_model.h"
#include "app/surface/surface_feature.h"
#include "core/cards/show_or_hold.h"
#include "core/prefs/version_text.h"
#include "core/shell/deep_link.h"
#include "core/shell/status_texts.h"
#include "core/surface/open_mode.h"
#include "platform/calendar/calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/url_opener.h"
#include "platform/desktop/workspace_events.h"
#include "platform/dispatch/scheduler.h"
#include "platform/focus/focus_filter_service.h"
#include "platform/instances/running_copies.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_center.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/paths/paths.h"
#include "platform/process/helper_process.h"
#include "platform/screens/screens.h"
#include "platform/screens/window_utilities.h"
#include "platform/session/session_power.h"
#include "platform/tray/status_tray.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QUuid>

#include <unistd.h>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// True from `checkPreviousRun` until the termination steps set it to false. A true value found at
// launch therefore means that the last run ended without those steps, or has not ended yet.
const QString kRunningCleanlyKey = u"brevaneRunningCleanly"_s;
// Written together with the flag above; it lets the next launch see whether the process that left
// the flag set is still alive.
const QString kRunningPIDKey = u"brevaneRunningPID"_s;
const QString kHasCompletedOnboardingKey = u"hasCompletedOnboarding"_s;

// launchctl normally answers at once; a hung one must not freeze start-up.
constexpr int kHelperWaitMs = 10000;

// Gives the limiter the scheduler's own time, as seconds with a fraction: 1500 ms since the epoch
// becomes 1.5. The returned clock holds a reference, so the scheduler must outlive it.
RateLimiter::Clock clockOf(Scheduler &scheduler)
{
    return [&scheduler] { return double(scheduler.now().toMSecsSinceEpoch()) / 1000.0; };
}

} // namespace

// Members are made in dependency order: the surfaces before the hover engine that refers to them,
// the filter service before the Focus sync that queries it. Parts whose platform service is absent
// from the context stay null, and their users test for that. The lambdas keep references to the
// other features, which must outlive the objects made here.
ShellFeature::ShellFeature(AppContext &context, CardsFeature &cards, MessagesFeature &messages,
    MediaFeature &media, SurfaceFeature &surface)
    : m_context(context)
    , m_cards(cards)
    , m_surface(surface)
    , m_deepLinkLimiter(12, 10.0, clockOf(context.scheduler))
    , m_updaterController(std::make_unique<UpdaterController>(context.defaults))
{
    // Queued because `quit` does nothing before the event loop runs; a request made during launch
    // is delivered once the loop starts. It also lets the caller finish its work before the
    // application begins to close. The callbacks below go through the member rather than a copy,
    // so a function assigned to it later is the one they call.
    requestTermination = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // The factory is kept and called again whenever a screen needs a new panel or a panel is
    // replaced, so it collects the models afresh at each call.
    m_surfaces = std::make_unique<NotchSurfaces>(*context.screens, surface.displayPrefs(), cards.settings(),
        *context.windowList, *context.overlayWindows, context.scheduler,
        [this, &cards, &messages, &media, &surface](OverlaySurface &overlay) {
            NotchViewModels models;
            models.activity = &cards.model();
            models.settings = &cards.settings();
            models.nowPlaying = &media.nowPlaying();
            models.aiStore = &messages.aiStore();
            models.desktop = &surface.cardDesktop();
            models.live = [&surface]() -> LiveActivityModel & { return surface.live(); };
            models.panel = surface.panelModels();
            // The setting is read when the panel is made, not when this factory is stored, so a
            // panel for a screen plugged in later starts with the current choice.
            return makeNotchPanel(m_context.engine, overlay, models, cards.settings().hideFromCapture());
        });
    // The engine works on `*m_surfaces` by reference, hence its place after it here and before it
    // in the destructor. The live kinds are asked for through a callback, so storing it does not
    // create the live-activity model.
    m_hover = std::make_unique<HoverEngine>(
        *m_surfaces, *context.pointer, *context.dragPasteboard, cards.settings(), cards.model(),
        [&surface] { return surface.live().kinds(); }, context.scheduler);
    // Letting clicks through depends on the window system applying input shapes while a window is
    // mapped. Where it does not, the panel has to keep the pointer over what it draws.
    m_hover->setClickThroughAllowed(context.overlayWindows->inputShapesHonoured());

    // A filter change is passed on through the notification center instead of being applied here;
    // the callback needs the context alone, not this object.
    m_focusFilterService =
        std::make_unique<FocusFilterService>([&context](TriageModeAppEnum mode, const QString &label) {
            BrevaneFocusFilter {mode, label}.perform(context.notifications);
        });
    // The first callback dereferences `m_focusFilterService`, which must exist by now. The second
    // may run before the status menu is made or where there is none; `refreshStatusItem` then does
    // nothing.
    m_focusSync = std::make_unique<FocusSync>(
        cards.settings(), cards.model(), context.defaults, context.notifications, context.scheduler,
        [this] { return appliedFocusFilter(); }, [this] { refreshStatusItem(); });
    // Without login services there is no agent to reconcile, and the launch step that would
    // schedule it finds null and skips.
    if (context.loginServices)
        m_launchAgent =
            std::make_unique<LaunchAgent>(*context.loginServices, context.defaults, context.scheduler);
    PermissionsModel::Hooks permissionHooks;
    // A detached process does not depend on the local `QProcess`, so it lives on after this
    // function returns and after this copy quits. `done` is called before the return, with an
    // empty text on success and the process error otherwise.
    permissionHooks.launchSuccessor = [](const PermissionsModel::LaunchDone &done) {
        QProcess successor;
        successor.setProgram(QCoreApplication::applicationFilePath());
        const bool started = successor.startDetached();
        done(started, started ? QString() : successor.errorString());
    };
    // Once the claim is made `exitStatus` gives 0, so the service manager does not start another
    // copy beside the successor.
    permissionHooks.claimShutdown = [] {
        TerminationClaim::claim(u"relaunch for Full Disk Access, successor launched"_s);
    };
    permissionHooks.requestTermination = [this] { requestTermination(); };
    m_permissions = std::make_unique<PermissionsModel>(
        context.scheduler, context.defaults, context.alerts(), *context.urlOpener,
        [&context] {
            // The store is asked at each call, so access granted while the application runs is
            // seen. Without a calendar store the answer is `notDetermined`, not a refusal.
            return int(
                context.calendarStore ? context.calendarStore->access() : CalendarAccess::notDetermined);
        },
        std::move(permissionHooks));
    // Stays null without a reporter, which makes `crashReportsAvailable` false and the opt-in
    // launch step a no-op.
    if (context.crashReporter)
        m_crashReporting = std::make_unique<CrashReporting>(
            cards.settings(), *context.crashReporter, CrashReporting::buildEndpoint());
    // `APPIMAGE` holds the image's path when the program runs from an AppImage and is empty
    // otherwise; it is passed beside the executable's path because the latter then lies inside the
    // mounted image.
    if (context.questions)
        m_moveOffer = std::make_unique<MoveOffer>(
            *context.questions, QCoreApplication::applicationFilePath(), qEnvironmentVariable("APPIMAGE"),
            MoveOffer::defaultDestination(),
            [](const QString &path, QString *error) {
                // Starts the copy at the given path independently of this process. The error text
                // is written only on failure and only if the caller supplied a place for it.
                QProcess successor;
                successor.setProgram(path);
                const bool started = successor.startDetached();
                if (!started && error)
                    *error = successor.errorString();
                return started;
            },
            [this] { requestTermination(); });
    // Without a tray object there is no menu at all, so the methods that use `m_statusMenu` check
    // it first. The window-opening actions only post named notifications, which keeps the menu
    // independent of the code that opens those windows.
    if (context.statusTray) {
        StatusMenu::Actions actions;
        actions.openFocusSettings = [&context] {
            context.notifications.post(u"BrevaneOpenPreferences"_s, {{u"pane"_s, u"triage"_s}});
        };
        actions.openHistory = [&context] { context.notifications.post(u"BrevaneOpenHistory"_s); };
        actions.openPreferences = [&context] { context.notifications.post(u"BrevaneOpenPreferences"_s); };
        actions.showOnboarding = [&context] { context.notifications.post(u"BrevaneShowOnboarding"_s); };
        // Nothing can be checked here: the General pane's Updates card says where updates come from.
        actions.checkForUpdates = [this, &context] {
            m_updaterController->checkForUpdates();
            context.notifications.post(
                u"BrevaneOpenPreferences"_s, {{u"pane"_s, u"general"_s}, {u"section"_s, u"updatesCard"_s}});
        };
        actions.quit = [this] { quitAction(); };
        m_statusMenu = std::make_unique<StatusMenu>(*context.statusTray, cards.settings(), context.defaults,
            std::move(actions),
            VersionText::versionString(QCoreApplication::applicationVersion(), BuildVersion::build()));
    }
}

// The engine and the panels go first: they watch the models of other features.
ShellFeature::~ShellFeature()
{
    // Observers and connections go first, so no model or setting change can call into the engine
    // or the surfaces while they are being taken down. The explicit disconnect also covers
    // connections whose context object outlives this one, such as the power-off one. The engine is
    // reset before the surfaces it refers to.
    m_observers.clear();
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
    m_hover.reset();
    m_surfaces.reset();
}

std::optional<BrevaneFocusFilter::Applied> ShellFeature::appliedFocusFilter() const
{
    // Another copy answering on the bus knows better than our unpublished service.
    if (m_context.publishFocusFilter && !m_focusFilterService->isStarted())
        return BrevaneFocusFilter::readCurrent();
    // Reached when the own service has started, and also when publishing was not asked for: then
    // the unpublished object still holds the filter. An empty result means that no filter is
    // applied.
    const std::optional<FocusFilterService::Applied> applied = m_focusFilterService->current();
    if (!applied)
        return std::nullopt;
    return BrevaneFocusFilter::Applied {toTriageMode(applied->mode), applied->label};
}

// The steps capture `this` and run later, so this object must outlive the list. Their order
// matters: `checkPreviousRun` looks for the old process before `takeOverOtherInstances` ends it,
// since a copy already gone would pass for a crash. The panels are synced before the status item
// step, which looks for a visible one. `offerMove` yields false only if there is a move offer and
// it returns true.
QList<LaunchStep> ShellFeature::launchSteps()
{
    return {
        {u"checkPreviousRun"_s, [this] { checkPreviousRun(); }},
        {u"installPowerOffObserver"_s, [this] { installPowerOffObserver(); }},
        {u"observeCrashReportOptIn"_s,
            [this] {
                if (m_crashReporting)
                    m_crashReporting->observeCrashReportOptIn();
            }},
        {u"takeOverOtherInstances"_s, [this] { takeOverOtherInstances(); }},
        LaunchStep::mayEndLaunch(
            u"offerMove"_s, [this] { return !(m_moveOffer && m_moveOffer->offerMove()); }),
        {u"disableLegacyLaunchAgent"_s, [this] { disableLegacyLaunchAgent(); }},
        {u"ensurePrivateDirectory"_s, [] { ConfigFiles::ensurePrivateDirectory(); }},
        {u"installMainMenu"_s, [this] { installMainMenu(); }},
        {u"wasQuiet"_s, [this] { m_focusSync->noteLaunchMode(); }},
        {u"scheduleLaunchAgentCheck"_s,
            [this] {
                // Dropping a work handle cancels the work, so the handle is kept in `m_deferred`
                // until this object goes.
                if (m_launchAgent)
                    m_deferred.push_back(m_context.scheduler.schedule(
                        kLaunchAgentCheckDelay, [this] { m_launchAgent->reconcile(); }));
            }},
        {u"syncSurfaces"_s, [this] { installSurfaces(); }},
        {u"observeScreenChanges"_s, [this] { observeScreens(); }},
        {u"observeDisplayPrefs"_s,
            [this] {
                // A style change is synced at once, without the delay used for screen changes, as
                // it does not come in bursts from the window system. With the surfaces as context
                // the connection ends with them.
                m_connections.push_back(QObject::connect(&m_surface.displayPrefs(),
                    &DisplayPrefs::stylesChanged, m_surfaces.get(), [this] { m_surfaces->syncSurfaces(); }));
            }},
        {u"presentHook"_s,
            [this] {
                // A new card lifts the hold that keeps a panel shut, so it can be seen even if the
                // person has just closed one. The queued call has the engine as its receiver: if
                // the engine is destroyed first, Qt drops the call.
                m_observers.push_back(m_cards.model().presented.add([this](const ActivityItem &) {
                    m_hover->setPanelHeldShutUntilExit(false);
                    // The card becomes current after its event; the engine must see it.
                    QMetaObject::invokeMethod(
                        m_hover.get(), [this] { m_hover->updateSurfaceHover(false, false); },
                        Qt::QueuedConnection);
                }));
            }},
        {u"userDismissHook"_s,
            [this] {
                // With the last card dismissed by hand, the panels are closed rather than left
                // open until the pointer moves away.
                m_observers.push_back(
                    m_cards.model().userDismissedLast.add([this] { m_hover->closeAllPanels(); }));
            }},
        {u"installMouseMonitors"_s, [this] { m_hover->installMouseMonitors(); }},
        {u"observeWorkspace"_s, [this] { observeWorkspace(); }},
        {u"rebuildStatusItem"_s, [this] { buildStatusItemAfterFirstFrame(); }},
        {u"tellWayInWithoutTray"_s,
            [this] {
                // The tray host is asked for only after this delay, since a desktop that is still
                // starting may bring up its tray later than this application.
                m_deferred.push_back(
                    m_context.scheduler.schedule(kTrayHostGrace, [this] { tellWayInWithoutTray(); }));
            }},
        {u"settingsSubscriptions"_s, [this] { subscribeToSettings(); }},
        {u"registerObservers"_s, [this] { registerFocusObservers(); }},
        {u"startFocusPolling"_s, [this] { m_focusSync->startPolling(m_context.sessionPower.get()); }},
        // Onboarding, when it was never completed, is the prefs area's half of this step.
        {u"firstRunOrMissingAccess"_s, [this] { checkDatabaseAccess(); }},
    };
}

// These steps make the next launch see an orderly end. A crash or a kill skips them and leaves the
// running flag true, which is what `checkPreviousRun` looks for.
QList<LaunchStep> ShellFeature::terminationSteps()
{
    return {{u"markRunEnded"_s, [this] {
                 m_context.defaults.setValue(kRunningCleanlyKey, false);
                 LaunchAgent::noteTerminationIntent(m_context.defaults);
             }}};
}

// ---------------------------------------------------------------------------
// The run's bookkeeping

void ShellFeature::checkPreviousRun()
{
    // Both values are read before this run overwrites them. With the flag true and a stored pid of
    // 4321, a living process 4321 means a takeover and a log line; a dead one means an unclean end
    // and a card.
    UserDefaults &defaults = m_context.defaults;
    const bool wasRunning = defaults.boolValue(kRunningCleanlyKey);
    const qint64 oldPID = defaults.integerValue(kRunningPIDKey);
    defaults.setValues({
        {kRunningCleanlyKey, true},
        {kRunningPIDKey, qint64(QCoreApplication::applicationPid())},
    });
    // The flag decides first: after an orderly end the stored pid is not looked at, even if
    // another program has that number by now. A pid equal to our own cannot be the earlier copy
    // either, so it is not taken for a takeover.
    if (!wasRunning)
        return;
    // Only a positive 32-bit value is a process id; anything else is not probed.
    if (oldPID > 0 && oldPID <= INT32_MAX && oldPID != QCoreApplication::applicationPid()
        && m_context.processExists && m_context.processExists(oldPID)) {
        qCInfo(lcShell).noquote()
            << u"Brevane: previous instance (pid %1) still alive — takeover, not a crash"_s.arg(oldPID);
        return;
    }
    // Also reached when the stored pid is unusable or the context offers no process probe: with no
    // sign of a living copy, the set flag alone counts as an unclean end.
    qCInfo(lcShell).noquote() << u"Brevane: previous run did not terminate cleanly — surfacing it"_s;
    m_deferred.push_back(m_context.scheduler.schedule(kRestartedCardDelay, [this] { postRestartedCard(); }));
}

// False both when there is no reporter and when the one there cannot send at the moment.
bool ShellFeature::crashReportsAvailable() const
{
    return m_crashReporting && m_crashReporting->canSend();
}

void ShellFeature::postRestartedCard()
{
    ActivityItem card;
    // A fresh id keeps this card apart from any other card in the model.
    card.id = QUuid::createUuid();
    card.title = u"Brevane restarted"_s;
    card.message = StatusTexts::restartedMessage(BuildVersion::websiteUrl());
    card.symbol = u"arrow.clockwise"_s;
    card.duration = 10;
    card.persistent = false;
    card.holdPolicy = HoldPolicy::never;
    card.emphasized = false;
    m_cards.model().post(card);
}

// The takeover has two stages: older copies are asked to end now, and those still running after
// `kForceTerminateDelay` are forced. Launch goes on in between instead of waiting for them.
void ShellFeature::takeOverOtherInstances()
{
    if (!m_context.runningCopies || !m_context.takeOverOtherCopies)
        return;
    QList<std::shared_ptr<RunningCopy>> others = m_context.runningCopies->olderCopies();
    // With no older copy nothing is scheduled, so `forceTerminateStragglers`, and the
    // `otherCopiesEnded` call at its end, do not run.
    if (others.isEmpty())
        return;
    qCInfo(lcShell).noquote() << u"Brevane: found %1 other running instance(s); taking over"_s.arg(
        others.size());
    for (const std::shared_ptr<RunningCopy> &copy : others)
        copy->terminate();
    // The shared pointers keep the handles valid until the second stage, which needs the same ones
    // to see who has ended.
    m_stragglers.assign(others.begin(), others.end());
    m_deferred.push_back(
        m_context.scheduler.schedule(kForceTerminateDelay, [this] { forceTerminateStragglers(); }));
}

void ShellFeature::forceTerminateStragglers()
{
    // The member is emptied before the loop, so the handles are released on return and a second
    // call would find nothing to force.
    const std::vector<std::shared_ptr<RunningCopy>> stragglers = std::exchange(m_stragglers, {});
    for (const std::shared_ptr<RunningCopy> &copy : stragglers) {
        if (copy->isTerminated())
            continue;
        qCInfo(lcShell).noquote() << u"Brevane: old instance (pid %1) ignored terminate; forcing"_s.arg(
            copy->processIdentifier());
        copy->forceTerminate();
    }
    // Called whether the copies left by themselves or were forced. It follows the last force
    // request without waiting for that process to disappear.
    if (otherCopiesEnded)
        otherCopiesEnded();
}

// The plist's presence is the only trigger, and moving it away is what makes later launches return
// at the first check. A failed step before the move leaves it in place for another try.
void ShellFeature::disableLegacyLaunchAgent()
{
    const QString home = Paths::home();
    const QString plist = home + u"/Library/LaunchAgents/com.zeltak.agent.plist"_s;
    if (!QFileInfo::exists(plist))
        return;
    qCInfo(lcShell).noquote()
        << u"Brevane: legacy launchd agent found; disabling it (Brevane.app replaces it)"_s;
    // The job is addressed in the user's own GUI domain: for uid 1000 the target starts with
    // `gui/1000/`.
    const std::unique_ptr<QProcess> bootout = HelperProcess::make(
        u"/bin/launchctl"_s, {u"bootout"_s, u"gui/%1/com.zeltak.agent"_s.arg(::getuid())});
    bootout->start();
    // A failure here is logged or cut short but does not stop the move below. The waits block the
    // caller for up to 10 s to start, 10 s to finish and 10 s more after a kill.
    if (!bootout->waitForStarted(kHelperWaitMs)) {
        qCInfo(lcShell).noquote() << u"Brevane: launchctl bootout failed: "_s + bootout->errorString();
    } else if (!bootout->waitForFinished(kHelperWaitMs)) {
        bootout->kill();
        // Waits again after the kill so that the process has ended before its `QProcess` is
        // destroyed.
        bootout->waitForFinished(kHelperWaitMs);
    }
    const QString folder = home + u"/Library/LaunchAgents/disabled"_s;
    // `mkpath` also succeeds when the folder already exists, so this fails only if it cannot be
    // created.
    if (!QDir().mkpath(folder)) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: could not create "_s
                + folder;
        return;
    }
    // The test below asks about links separately because `QFileInfo::exists` follows them: a link
    // whose target is gone would otherwise count as a free name.
    const QString target = folder + u"/com.zeltak.agent.plist"_s;
    // A plist of that name already in the folder is not replaced: the move fails
    // and the next launch tries again.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: "_s + target
                + u" already exists"_s;
        return;
    }
    // `QFile::rename` refuses to overwrite, so a file that appears at the target after the check
    // above makes the move fail instead of being lost.
    QFile file(plist);
    if (!file.rename(target)) {
        qCInfo(lcShell).noquote() << u"Brevane: could not move legacy agent plist: "_s + file.errorString();
        return;
    }
    qCInfo(lcShell).noquote() << u"Brevane: legacy agent plist moved to LaunchAgents/disabled"_s;
}

void ShellFeature::checkDatabaseAccess()
{
    // Until onboarding is completed a missing permission is expected, and the card would only
    // repeat what the setup asks for.
    if (!m_context.defaults.boolValue(kHasCompletedOnboardingKey))
        return;
    // A database that is not there is no permission problem: only one that is there and cannot be
    // read gets the card.
    const PermissionsModel::Probe probe = PermissionsModel::probeFullDiskAccess();
    if (!probe.blocked())
        return;
    // The probe is copied into the delayed work, so the card tells what was found at launch, even
    // if access changes during the delay.
    m_deferred.push_back(m_context.scheduler.schedule(
        PrefsFeature::kFullDiskAccessCardDelay, [this, probe] { postAccessOffCard(probe); }));
}

// Expects a blocked probe, because the last message is also the fallback. Both databases
// unreadable gives the combined text, notifications alone its own, and anything else the Messages
// one.
void ShellFeature::postAccessOffCard(const PermissionsModel::Probe &probe)
{
    const bool messages = probe.messages == PermissionsModel::Access::unreadable;
    const bool notifications = probe.notifications == PermissionsModel::Access::unreadable;
    ActivityItem card;
    card.id = QUuid::createUuid();
    card.title = u"VIP texts are off"_s;
    card.message =
        (messages && notifications ? u"Brevane can't read the Messages and notification databases."_s
                : notifications    ? u"Brevane can't read the notification database."_s
                                   : u"Brevane can't read the Messages database."_s)
        + u" Tray icon › Setup Guide turns texts and codes back on."_s;
    card.symbol = u"exclamationmark.shield.fill"_s;
    card.duration = 10;
    card.persistent = false;
    card.holdPolicy = HoldPolicy::never;
    card.emphasized = false;
    m_cards.model().post(card);
}

// ---------------------------------------------------------------------------
// Panels, screens and the workspace

void ShellFeature::installSurfaces()
{
    // Set before the first sync, so that the engine already runs at its end and the panels get
    // their hover state without waiting for a pointer event.
    m_surfaces->onSynced = [this] { m_hover->updateSurfaceHover(false, false); };
    m_surfaces->syncSurfaces();
}

void ShellFeature::observeScreens()
{
    // The three signals have the same type and can share one loop. One monitor change may raise
    // several of them; `screensChanged` folds the burst into a single sync.
    for (auto signal : {&Screens::screenAdded, &Screens::screenRemoved, &Screens::screenChanged})
        m_connections.push_back(QObject::connect(
            m_context.screens.get(), signal, m_surfaces.get(), [this] { m_surfaces->screensChanged(); }));
}

void ShellFeature::observeWorkspace()
{
    // Without workspace events the panels are not told of later switches by this route; the check
    // below still runs once.
    if (WorkspaceEvents *workspace = m_context.workspace.get()) {
        for (auto signal : {&WorkspaceEvents::activeSpaceChanged, &WorkspaceEvents::applicationActivated})
            m_connections.push_back(QObject::connect(
                workspace, signal, m_surfaces.get(), [this] { m_surfaces->fullScreenMayHaveChanged(); }));
    }
    // A full-screen window that was already there at launch sends no event, so one look is taken
    // without waiting for any.
    m_surfaces->checkFullScreen();
}

void ShellFeature::subscribeToSettings()
{
    SettingsModel &settings = m_cards.settings();
    // Reads the setting when it runs, not when it is queued. If the setting is switched on and off
    // again before the event loop gets there, both calls apply the final value.
    const auto hideFromCapture = [this] { applyHideFromCapture(m_cards.settings().hideFromCapture()); };
    m_connections.push_back(QObject::connect(&settings, &SettingsModel::hideFromCaptureChanged,
        m_surfaces.get(), hideFromCapture, Qt::QueuedConnection));
    // Applies the stored setting once at launch along the same queued path. The panels were made
    // with it, but the other surfaces and the privacy log get it from here.
    QMetaObject::invokeMethod(m_surfaces.get(), hideFromCapture, Qt::QueuedConnection);
    // These changes alter what the existing item shows, so a refresh is enough; the icon setting
    // below needs the item rebuilt.
    for (auto signal :
        {&SettingsModel::modeChanged, &SettingsModel::focusLabelChanged, &SettingsModel::focusIconsChanged})
        m_connections.push_back(
            QObject::connect(&settings, signal, m_surfaces.get(), [this] { refreshStatusItem(); }));
    m_connections.push_back(QObject::connect(
        &settings, &SettingsModel::menuBarIconChanged, m_surfaces.get(), [this] { rebuildStatusItem(); }));
    // The reminders and notification-mirror subscriptions come with their subsystems.
}

// ---------------------------------------------------------------------------
// Status item, main menu and Focus

void ShellFeature::installMainMenu()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Kept as a member because the application does not own its event filters; Qt removes the
        // filter by itself when the object is destroyed.
        m_mainMenu = std::make_unique<MainMenuShortcuts>([this] { quitAction(); });
        app->installEventFilter(m_mainMenu.get());
    }
}

void ShellFeature::rebuildStatusItem()
{
    // Cleared first and even without a menu, so that whichever deferred build is still waiting
    // finds nothing left to do.
    m_statusItemAwaitsFirstFrame = false;
    if (m_statusMenu)
        m_statusMenu->rebuild();
}

// The item's menu is the first widget the process makes: building it sets up the widget style and
// its fonts, and showing the icon looks for a tray over the bus and the X server, tens of milliseconds
// by which the first panel would otherwise reach the screen later. The first frame any panel draws
// builds it; a change of the icon setting meanwhile builds it at once.
void ShellFeature::buildStatusItemAfterFirstFrame()
{
    if (!m_statusMenu)
        return;
    // Several triggers may be armed below, and this flag lets only the first one build. With two
    // panels, the first frame of one clears it, and the other panel's frame and the timer then
    // return without effect.
    m_statusItemAwaitsFirstFrame = true;
    const auto build = [this] {
        if (m_statusItemAwaitsFirstFrame)
            rebuildStatusItem();
    };
    bool panelShown = false;
    for (const auto &[name, surface] : m_surfaces->surfaces()) {
        // A hidden panel may not draw a frame for a long time, so it is not waited for.
        if (!surface->panel || !surface->panel->isVisible())
            continue;
        panelShown = true;
        // The signal can come from the render thread. The surfaces as context bring the call to
        // their own thread, where widgets may be made, and the single-shot type drops the
        // connection after one frame.
        m_connections.push_back(QObject::connect(surface->panel.get(), &QQuickWindow::frameSwapped,
            m_surfaces.get(), build, Qt::SingleShotConnection));
    }
    if (!panelShown) {
        // No frame is to be expected, so the build waits just for the event loop, which still
        // keeps it out of the launch steps.
        QMetaObject::invokeMethod(m_surfaces.get(), build, Qt::QueuedConnection);
        return;
    }
    // An upper limit on the wait, for a panel that counts as visible but does not get a frame onto
    // the screen.
    m_deferred.push_back(m_context.scheduler.schedule(kStatusItemLatest, build));
}

// Without a tray to show the status item nothing on screen says Brevane runs or how to reach it: the
// log says so at every such launch, a card once.
void ShellFeature::tellWayInWithoutTray()
{
    // Silent if the person has no status item to miss, or if a host is there to show it.
    if (!m_statusMenu || !m_statusMenu->hasItem() || !m_context.statusTray
        || m_context.statusTray->hostAvailable())
        return;
    // A stored value that matches no known mode is treated as hover, so the log and the card still
    // name a way in.
    const OpenMode mode = openModeFromRawValue(m_cards.settings().openMode()).value_or(OpenMode::hover);
    qCInfo(lcShell).noquote() << StatusTexts::wayInLogLine(mode);
    const QString told = QString::fromLatin1(kToldWayInWithoutTrayKey);
    if (m_context.defaults.boolValue(told))
        return;
    // Recorded before the card is posted, so a run that ends soon afterwards does not lead to a
    // second card.
    m_context.defaults.setValue(told, true);
    ActivityItem card;
    card.id = QUuid::createUuid();
    card.title = StatusTexts::wayInTitle.toString();
    card.message = StatusTexts::wayInMessage(mode);
    card.symbol = u"info.circle.fill"_s;
    // It stays until dismissed: read once, it is not said again.
    card.persistent = true;
    card.holdPolicy = HoldPolicy::never;
    m_cards.model().post(card);
}

void ShellFeature::refreshStatusItem()
{
    if (m_statusMenu)
        m_statusMenu->refresh();
}

void ShellFeature::registerFocusObservers()
{
    // The first two calls come before the publishing check because Focus changes and clears must
    // be followed even if this copy does not publish the service.
    m_focusSync->registerObservers();
    m_focusSync->followClears(*m_focusFilterService);
    if (!m_context.publishFocusFilter)
        return;
    // Set up before the start, so that a change arriving as soon as the service is reachable is
    // not missed. The restore waits for a successful start; if another copy holds the service,
    // `appliedFocusFilter` reads that one instead.
    FocusFilterMemory::keep(*m_focusFilterService);
    if (m_focusFilterService->start())
        FocusFilterMemory::restore(*m_focusFilterService);
}

void ShellFeature::installPowerOffObserver()
{
    // The claim makes `exitStatus` return 0, so a session that is closing does not see this copy
    // restarted. The handler captures nothing and can use the power object itself as context.
    if (SessionPower *power = m_context.sessionPower.get())
        m_connections.push_back(QObject::connect(power, &SessionPower::aboutToPowerOff, power,
            [] { TerminationClaim::claim(u"system logout, restart, or shutdown"_s); }));
}

void ShellFeature::applyHideFromCapture(bool hidden)
{
    // The setting spans two owners: the notch panels here and the remaining overlay surfaces in
    // the surface feature. Both are told before the privacy line is logged.
    m_surfaces->applyHideFromCapture(hidden);
    m_surface.setHiddenFromCapture(hidden);
    WindowUtilities::privacyLog(WindowUtilities::hideFromCaptureLine(hidden));
}

// ---------------------------------------------------------------------------
// URL scheme

void ShellFeature::handleDeepLink(const QUrl &url)
{
    // Judging and acting are separate so that a caller can give its answer before anything opens.
    // A refused URL carries an empty action, hence the check.
    const RunningCopies::Verdict verdict = judgeDeepLink(url);
    if (verdict.open)
        verdict.open();
}

RunningCopies::Verdict ShellFeature::judgeDeepLink(const QUrl &url)
{
    using Handover = RunningCopies::Handover;
    // Foreign URLs are turned away before the limiter, so they cannot use up the allowance of the
    // application's own links.
    if (!DeepLink::isOwn(url))
        return {Handover(Handover::refused, DeepLink::notOwnAnswer.toString()), {}};
    // Every URL of the scheme counts, Preferences included, before anything else is read.
    if (!m_deepLinkLimiter.allow()) {
        qCInfo(lcShell).noquote() << DeepLink::rateLimitedLine.toString();
        return {Handover(Handover::refused, DeepLink::rateLimitedAnswer.toString()), {}};
    }
    // The new id is given to whatever card the URL describes, so opening the same link twice makes
    // two cards.
    const DeepLink::Outcome outcome = DeepLink::interpret(url, QUuid::createUuid());
    for (const QString &line : outcome.logLines)
        qCInfo(lcShell).noquote() << line;
    switch (outcome.action) {
    case DeepLink::Outcome::Action::openPreferences:
        return {Handover::taken, [this] { m_context.notifications.post(u"BrevaneOpenPreferences"_s); }};
    case DeepLink::Outcome::Action::openHistory:
        return {Handover::taken, [this] { m_context.notifications.post(u"BrevaneOpenHistory"_s); }};
    case DeepLink::Outcome::Action::postCard:
        // A card action without a card falls out of the switch to the refusal at the end, as does
        // a URL that asks for nothing.
        if (outcome.card) {
            ActivityModel &model = m_cards.model();
            // A model without a mode callback counts as `everything`.
            const TriageMode mode = model.triageMode ? model.triageMode() : TriageMode::everything;
            const Handover answer = ShowOrHold::interrupts(outcome.card->holdPolicy, mode)
                ? Handover(Handover::taken)
                : Handover(Handover::held, DeepLink::heldAnswer(mode));
            // The card is copied because `outcome` ends with this function while the action may
            // run later. It is posted in both cases: `held` tells the sender that the current mode
            // keeps it from interrupting, not that it was dropped.
            return {answer, [&model, card = *outcome.card] { model.post(card); }};
        }
        break;
    case DeepLink::Outcome::Action::nothing:
        break;
    }
    return {Handover(Handover::refused, DeepLink::noTitleAnswer.toString()), {}};
}

// ---------------------------------------------------------------------------
// Termination

void ShellFeature::quitForTakeover()
{
    // Claimed, so that the systemd user unit does not start this copy again
    // and the next launch does not take it for a crash.
    TerminationClaim::claim(u"taken over by a newer instance"_s);
    requestTermination();
}

void ShellFeature::quitAction()
{
    // Claimed before the request, as in `quitForTakeover`, so that the claim is in place however
    // soon the application ends.
    TerminationClaim::claim(u"Quit menu item"_s);
    requestTermination();
}

int ShellFeature::exitStatus() const
{
    // An exit claimed by the menu, a takeover, a relaunch or the session's end gives 0, which
    // systemd takes for success. An end nobody claimed gives 2, which it takes for a failure.
    if (TerminationClaim::isClaimed())
        return 0;
    qCInfo(lcShell).noquote()
        << u"Brevane: unclaimed shutdown — exiting 2 so its systemd user unit restarts it"_s;
    return 2;
}

} // namespace brevane
