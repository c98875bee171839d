/*
 * Assembles the services the application's features share, in two stages. The constructor stores
 * the lent references and makes the few parts that need nothing from the desktop setup, such as
 * log-only alerts and the contacts queue. system() runs that constructor over the real scheduler
 * and notification centre, then fills the public members one after another with the desktop's
 * implementations. The alerts are shared state: the context and the defaults are given the same
 * object, and setAlerts() replaces it for both.
 */
#include "app/base/app_context.h"

#include "app/base/app_icon.h"
#include "app/base/keychain.h"
#include "core/api/local_api_port.h"
#include "platform/accessibility/announcer.h"
#include "platform/alerts/user_alerts_dbus.h"
#include "platform/audio/sound_server.h"
#include "platform/calendar/system_calendar_store.h"
#include "platform/clock/wall_clock_timer.h"
#include "platform/contacts/combined_contacts_store.h"
#include "platform/contacts/contacts_store.h"
#include "platform/crash/crash_reporter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/clipboard_gui.h"
#include "platform/desktop/file_manager.h"
#include "platform/desktop/frontmost_app.h"
#include "platform/desktop/url_opener_xdg_open.h"
#include "platform/desktop/workspace_events.h"
#include "platform/dialogs/questions.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/instances/running_copies.h"
#include "platform/login/login_services.h"
#include "platform/notifications/notification_center.h"
#include "platform/notifications/notification_records.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/paths/paths.h"
#include "platform/phone/phone_link.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/power/power_sources_linux.h"
#include "platform/screens/screens_qt.h"
#include "platform/screens/window_list.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "platform/session/session_power.h"
#include "platform/sound/system_sounds.h"
#include "platform/tray/status_tray.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdint>

namespace brevane {

// Layers absent from this list start null and stay so until system() or a test assigns them, so
// code using such a member must allow for that.
AppContext::AppContext(Scheduler &scheduler, UserDefaults &defaults, NotificationCenter &notifications)
    : m_alerts(std::make_shared<LoggedUserAlerts>())
    , scheduler(scheduler)
    , defaults(defaults)
    , notifications(notifications)
    , urlOpener(std::make_unique<XdgOpenUrlOpener>())
    , clipboard(std::make_unique<GuiClipboard>())
    , contactsQueue(makeQueue(QStringLiteral("com.brevane.contacts")))
{
    using namespace Qt::StringLiterals;
    // The views' module is linked in and registered under qrc:/.
    engine.addImportPath(u"qrc:/"_s);
    // Given at once, so the defaults have somewhere to report before setAlerts() is called.
    defaults.setAlerts(m_alerts);
}

// Defined here because the header only forward-declares the layers, and a unique_ptr needs the
// complete type to delete what it owns.
AppContext::~AppContext() = default;

// Weak pointers taken from sharedAlerts() earlier still refer to the previous object and expire
// once its last owner lets go.
void AppContext::setAlerts(std::shared_ptr<UserAlerts> alerts)
{
    // alerts() dereferences the pointer without a check, so null is not accepted.
    Q_ASSERT(alerts);
    m_alerts = std::move(alerts);
    // The parameter is empty after the move above, so the member is passed on.
    defaults.setAlerts(m_alerts);
}

// Nothing is cached: two calls with one label give two queues, with no order between their tasks.
std::unique_ptr<SerialQueue> AppContext::makeQueue(const QString &label) const
{
    return std::make_unique<SerialQueue>(label);
}

std::unique_ptr<AppContext> AppContext::system()
{
    // Made before the context, whose constructor takes it by reference.
    auto defaults = std::make_unique<UserDefaults>(Paths::userDefaultsFile());
    auto context =
        std::make_unique<AppContext>(systemScheduler(), *defaults, NotificationCenter::defaultCenter());
    // Moving the pointer leaves the object where it is, so the reference `context->defaults` stays
    // valid.
    context->m_ownedDefaults = std::move(defaults);
    context->setAlerts(std::make_shared<DBusUserAlerts>());
    context->keychain = std::make_unique<Keychain>(
        std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService)));
    context->screens = std::make_unique<QtScreens>();
    context->windowList = makeSystemWindowList();
    context->pointer = makeSystemPointerMonitor();
    context->dragPasteboard = makeSystemDragPasteboard();
    context->sounds = makeSystemSounds();
    context->announcer = makeSystemAnnouncer();
    context->runningCopies = makeSystemRunningCopies();
    context->frontmost = makeSystemFrontmostApp();
    context->workspace = makeSystemWorkspaceEvents();
    context->overlayWindows = makeSystemOverlayWindows();
    context->soundServer = makePulseSoundServer({});
    context->powerSources = std::make_unique<PowerSourcesLinux>(
        QDBusConnection::systemBus(), QStringLiteral("/sys/class/power_supply"));
    context->phoneLink = makeKdeConnectPhoneLink();
    context->statusTray = makeSystemStatusTray(&AppIcon::icon);
    context->sessionPower = makeLogindSessionPower();
    context->wallClockTimer = makeTimerfdWallClockTimer();
    context->fileManager = makeSystemFileManager(*context->urlOpener);
    context->questions = makeSystemQuestions(&AppIcon::icon);
    context->crashReporter = makeSignalCrashReporter();
    // An AppImage is started through its own file, not the binary inside its temporary mount.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // An unset APPIMAGE reads as an empty string, which selects the running binary's path.
    context->loginServices = makeSystemLoginServices(
        appImage.isEmpty() ? loginCommand(QCoreApplication::applicationFilePath()) : appImage);
    context->publishFocusFilter = true;
    context->fileEvents = makeInotifyFileEvents();
    context->notificationRecords = makeSessionBusNotificationRecords();
    // The vdir root is a setting for people who keep their calendars elsewhere.
    context->calendarStore = makeSystemCalendarStore(
        context->defaults.stringValue(QStringLiteral("calendarFolder")).value_or(defaultVdirRoot()),
        context->scheduler);
    // Likewise for the folder of address books; the phone's synced contacts come beside them.
    context->contactsStore = withPhoneContacts(makeSystemContactsStore(contactsFolder(context->defaults)));
    // The range check must come before the call: kill() takes 0 and negative ids as process
    // groups, and narrowing to a 32-bit pid_t would turn 4294967297 into 1, a different process.
    // Signal 0 delivers nothing.
    context->processExists = [](qint64 pid) {
        // A probe that fails for any reason (gone, or not ours to signal) counts as gone.
        return pid > 0 && pid <= INT32_MAX && ::kill(pid_t(pid), 0) == 0;
    };
    context->localAPIPort = kLocalAPIPort;
    return context;
}

} // namespace brevane
