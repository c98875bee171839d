#pragma once

#include <QQmlEngine>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace brevane {

class Announcer;
class CalendarStore;
class Clipboard;
class ContactsStore;
class CrashReporter;
class DragPasteboard;
class FileEvents;
class FileManager;
class FrontmostApp;
class Keychain;
class LoginServices;
class NotificationRecords;
class NotificationCenter;
class OverlayWindows;
class PhoneLink;
class PointerMonitor;
class PowerSources;
class Questions;
class RunningCopies;
class Scheduler;
class Screens;
class SoundServer;
class SerialQueue;
class SessionPower;
class StatusTray;
class SystemSounds;
class UserAlerts;
class UserDefaults;
class UrlOpener;
class WallClockTimer;
class WindowList;
class WorkspaceEvents;

// What every area of the application stands on, built once: by main() from
// the system's layers, by tests from fakes. Features take what they need from
// here when they are made; nothing reaches these services through a global or
// a default argument. The context borrows the scheduler, the defaults and the
// notification centre (they outlive it) and owns the rest; it outlives every
// feature. Main thread only.
//
// Files and folders are not held here: Paths computes them from the
// environment at each call, so a test moves them all by pointing HOME and
// XDG_* at a temporary folder.
class AppContext
{
    // Declared first so that they go last, after every layer that may use them.
    // The system context's own defaults (tests lend theirs).
    std::unique_ptr<UserDefaults> m_ownedDefaults;
    std::shared_ptr<UserAlerts> m_alerts;

public:
    AppContext(Scheduler &scheduler, UserDefaults &defaults, NotificationCenter &notifications);
    ~AppContext();
    Q_DISABLE_COPY_MOVE(AppContext)

    // The system's layers and services; needs a QGuiApplication.
    [[nodiscard]] static std::unique_ptr<AppContext> system();

    // A new serial queue for one watcher or store, named after `label`
    // ("com.brevane.watcher", ...). Its owner keeps it and stops it by
    // destroying it.
    [[nodiscard]] std::unique_ptr<SerialQueue> makeQueue(const QString &label) const;

    // The warnings the application raises on its own (a settings file that
    // could not be saved, ...): the log only until the desktop's form is set.
    // The defaults' save-failure alert goes to the same place. Stores that
    // queue alerts from their queues hold them weakly (sharedAlerts()); set
    // them before making such stores, which keep the alerts they were given.
    [[nodiscard]] UserAlerts &alerts() const { return *m_alerts; }
    [[nodiscard]] std::weak_ptr<UserAlerts> sharedAlerts() const { return m_alerts; }
    void setAlerts(std::shared_ptr<UserAlerts> alerts);

    Scheduler &scheduler;
    UserDefaults &defaults;
    NotificationCenter &notifications;
    // The one Qt Quick engine every window of the application shares.
    QQmlEngine engine;

    // Declared before every layer that is lent them (the file manager opens
    // folders through the opener), so that they go after all of those. The
    // desktop's forms from the start; tests put recorders in their place
    // before making what uses them.
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<Clipboard> clipboard;

    // The application's secrets (tests: over a fake store).
    std::unique_ptr<Keychain> keychain;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<WindowList> windowList;
    std::unique_ptr<PointerMonitor> pointer;
    std::unique_ptr<DragPasteboard> dragPasteboard;
    std::unique_ptr<SystemSounds> sounds;
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<RunningCopies> runningCopies;
    std::unique_ptr<FrontmostApp> frontmost;
    std::unique_ptr<WorkspaceEvents> workspace;
    std::unique_ptr<OverlayWindows> overlayWindows;
    // The phone link (texts and phone notifications in, replies out); tests
    // that do not set it get no phone, and replies that say so.
    std::unique_ptr<PhoneLink> phoneLink;
    // Change notifications for the databases the watchers read; tests that
    // do not set it get watchers that rely on their safety polls.
    std::shared_ptr<FileEvents> fileEvents;
    // The notification mirror's stream of other apps' notifications; tests
    // that do not set it get a mirror of the notification database alone.
    std::shared_ptr<NotificationRecords> notificationRecords;
    // The user's calendars; tests that do not set it get a calendar that reads nothing.
    std::unique_ptr<CalendarStore> calendarStore;
    // The user's address books (VIP names and photos, the contacts picker);
    // tests that do not set it get no contacts.
    std::unique_ptr<ContactsStore> contactsStore;
    // Every read of the address books runs on this one queue ("com.brevane.contacts"): the store
    // answers one thread at a time, and the guide's suggestions and a contacts picker may read at
    // once. Declared after the store, so that it drains before the store goes.
    std::unique_ptr<SerialQueue> contactsQueue;
    // The sound server's output volume and system-audio capture; tests that
    // do not set it get no volume control and the decorative equalizer.
    std::unique_ptr<SoundServer> soundServer;
    // The desktop's tray, for the status item; tests that do not set it get none.
    std::unique_ptr<StatusTray> statusTray;
    // Fatal-signal reports, started only on the person's opt-in.
    std::unique_ptr<CrashReporter> crashReporter;
    // Modal questions (the offer to move into place); tests that do not set it are never asked.
    std::unique_ptr<Questions> questions;
    // Starting at login: the systemd user unit, or the autostart entry.
    std::unique_ptr<LoginServices> loginServices;
    // logind's power-off notice and wake.
    std::unique_ptr<SessionPower> sessionPower;
    // Deadlines on the wall clock (the focus timer's phase ends); tests that
    // do not set it get them on the scheduler.
    std::unique_ptr<WallClockTimer> wallClockTimer;
    // Whether the Focus filter service is published on the session bus (the
    // application); tests apply filters to the unpublished service.
    bool publishFocusFilter = false;
    // The batteries (UPower, the power-supply folder, BlueZ); tests that do
    // not set it get no battery reading.
    std::unique_ptr<PowerSources> powerSources;
    // The desktop's file manager, which shows shelf files; tests that do not
    // set it get no "Show in File Manager".
    std::unique_ptr<FileManager> fileManager;
    // Whether a process of that id exists (a signal-0 probe).
    std::function<bool(qint64 pid)> processExists;
    // Whether this launch ends older running copies: only a real second launch
    // does, never a process started to open URLs.
    bool takeOverOtherCopies = true;
    // The local API's port (tests move it off the fixed one).
    quint16 localAPIPort = 0;
};

} // namespace brevane
