#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration>

#include <functional>
#include <memory>

namespace brevane {

class ScheduledWork;
class UrlOpener;
class Scheduler;
class UserAlerts;
class UserDefaults;

// Whether Brevane can read the databases its watchers follow (the Messages database and the
// notification database the mirror reads), how far it may read the calendars, and whether a Focus
// filter was ever applied; with the relaunch and the opener of the folder concerned that onboarding
// offers. Linux grants no "Full Disk Access": a database is either absent (Messages was never set
// up here: no problem to report), readable, or there and unreadable (file modes, a foreign owner,
// a damaged file); only the last is something the person can act on. Made once by the shell; main
// thread.
class PermissionsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes the one permissions model")
    // Texts can be read: a phone is connected through the phone link, or every database that is
    // there can be read and at least one is there.
    Q_PROPERTY(bool fullDiskAccess READ fullDiskAccess NOTIFY fullDiskAccessChanged FINAL)
    // The phone link (KDE Connect), live: whether its daemon runs, the name of the phone connected
    // through it ("" when none), and a line that says where texts stand (the phone, else a readable
    // Messages database, else why nothing comes).
    Q_PROPERTY(bool phoneLinkRunning READ phoneLinkRunning NOTIFY phoneLinkChanged FINAL)
    Q_PROPERTY(QString phoneName READ phoneName NOTIFY phoneLinkChanged FINAL)
    Q_PROPERTY(QString phoneLinkStatus READ phoneLinkStatus NOTIFY phoneLinkChanged FINAL)
    // A database is there and cannot be read: the one case for a card, the folder and a relaunch.
    Q_PROPERTY(bool accessBlocked READ accessBlocked NOTIFY fullDiskAccessChanged FINAL)
    // The folder a copied Messages database goes in (or the one that cannot be read) is there, so that
    // opening it shows something; without it texts come through the phone link alone.
    Q_PROPERTY(bool messagesFolderPresent READ messagesFolderPresent NOTIFY fullDiskAccessChanged FINAL)
    // The calendar store's CalendarAccess, as its number.
    Q_PROPERTY(int calendarStatus READ calendarStatus NOTIFY calendarStatusChanged FINAL)
    Q_PROPERTY(bool focusFilterUsed READ focusFilterUsed NOTIFY focusFilterUsedChanged FINAL)

public:
    enum class Access {
        absent,
        readable,
        unreadable,
    };

    // One answer per database.
    struct Probe
    {
        Access messages = Access::absent;
        Access notifications = Access::absent;
        // The folder openPrivacyPane(kAllFilesAnchor) opens exists.
        bool folderPresent = false;

        [[nodiscard]] bool fullDiskAccess() const;
        [[nodiscard]] bool blocked() const;
        bool operator==(const Probe &) const = default;
    };

    // Called, on any thread, with whether the successor was started and why not.
    using LaunchDone = std::function<void(bool launched, const QString &error)>;
    // What the shell installs: how to start the successor of a relaunch (answering through
    // LaunchDone, possibly later or never), how to claim the shutdown once it runs, and how to ask
    // the application to end.
    struct Hooks
    {
        std::function<void(LaunchDone done)> launchSuccessor;
        std::function<void()> claimShutdown;
        std::function<void()> requestTermination;
    };

    static constexpr double kPollInterval = 2.0;
    static constexpr double kRelaunchFallback = 3.0;
    static constexpr char kHasUsedFocusFilterKey[] = "hasUsedFocusFilter";
    static constexpr char kAllFilesAnchor[] = "Privacy_AllFiles";
    static constexpr char kContactsAnchor[] = "Privacy_Contacts";

    // Opens each database read-only and reads its schema; one connection per database, closed at
    // once; nothing is written. Synchronous: file and database I/O on the calling thread.
    [[nodiscard]] static Probe probeFullDiskAccess();
    [[nodiscard]] static Access probeDatabase(const QString &path);
    // The notification database's file: the folder the mirror watches + "/db".
    [[nodiscard]] static QString notificationDatabase();
    // The folder of the database that cannot be read, else the Messages database's folder.
    [[nodiscard]] static QString databaseFolder(const Probe &probe);

    // `calendarStatus` answers the calendar store's CalendarAccess (as its number) on the main thread.
    // `opener` shows the folders of openPrivacyPane().
    PermissionsModel(Scheduler &scheduler, UserDefaults &defaults, UserAlerts &alerts, UrlOpener &opener,
        std::function<int()> calendarStatus, Hooks hooks, QObject *parent = nullptr);
    ~PermissionsModel() override;
    Q_DISABLE_COPY_MOVE(PermissionsModel)

    [[nodiscard]] bool fullDiskAccess() const { return m_probe.fullDiskAccess() || !m_phoneName.isEmpty(); }
    [[nodiscard]] bool phoneLinkRunning() const { return m_phoneLinkRunning; }
    [[nodiscard]] const QString &phoneName() const { return m_phoneName; }
    [[nodiscard]] QString phoneLinkStatus() const;
    // The messages feature's report of the phone link.
    void setPhoneLink(bool running, const QString &phoneName);
    [[nodiscard]] bool accessBlocked() const { return m_probe.blocked(); }
    [[nodiscard]] bool messagesFolderPresent() const { return m_probe.folderPresent; }
    [[nodiscard]] Probe probe() const { return m_probe; }
    [[nodiscard]] int calendarStatus() const { return m_calendarStatus; }
    [[nodiscard]] bool focusFilterUsed() const { return m_focusFilterUsed; }

    // Reads the three values now and publishes, one main-queue hop later, only what changed.
    Q_INVOKABLE void refresh();
    // While onboarding's permissions page is on screen: a refresh now, then every kPollInterval.
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();
    [[nodiscard]] bool isPolling() const { return m_poll != nullptr; }
    // Starts a fresh copy so that it opens the databases anew, and ends this one: claimed once the
    // successor runs, unclaimed (exit status 2) when nothing answered within kRelaunchFallback.
    Q_INVOKABLE void relaunch();
    // Opens, in the file manager, the folder concerned by `anchor`: the database's for
    // kAllFilesAnchor, the address books' (or, while it is not there, the nearest folder above it)
    // for kContactsAnchor; an anchor without a folder here opens nothing.
    Q_INVOKABLE void openPrivacyPane(const QString &anchor);

Q_SIGNALS:
    void fullDiskAccessChanged();
    void phoneLinkChanged();
    void calendarStatusChanged();
    void focusFilterUsedChanged();

private:
    void schedulePoll();
    void successorLaunched(bool launched, const QString &error);
    void terminateOnce();

    Scheduler &m_scheduler;
    UserDefaults &m_defaults;
    UserAlerts &m_alerts;
    UrlOpener &m_opener;
    std::function<int()> m_readCalendarStatus;
    Hooks m_hooks;
    Probe m_probe;
    bool m_phoneLinkRunning = false;
    QString m_phoneName;
    int m_calendarStatus = 0;
    bool m_focusFilterUsed = false;
    std::unique_ptr<ScheduledWork> m_poll;
    std::unique_ptr<ScheduledWork> m_relaunchFallback;
    // Belongs to the relaunch alone: the application is asked to end at most once per relaunch.
    bool m_terminationRequested = false;
    // Counts relaunches, so that the answer of an earlier one is told from the current one's.
    quint64 m_relaunchAttempt = 0;
};

} // namespace brevane
