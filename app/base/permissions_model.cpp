/*
 * Finds out what the process can read by trying it, and publishes the answers as properties. A
 * refresh gathers the values on the calling thread, then compares and stores them in a main-queue
 * task, so signals follow real changes only; polling is that refresh repeated. The phone link's
 * report arrives separately and is combined with the probe whenever access is asked for. A
 * relaunch is a small state machine over an attempt number and a termination flag, which the
 * launch answer and the fallback timer share.
 */
#include "app/base/permissions_model.h"

#include "platform/alerts/user_alerts.h"
#include "platform/contacts/contacts_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite_database.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace brevane {

using namespace Qt::StringLiterals;

bool PermissionsModel::Probe::fullDiskAccess() const
{
    // One unreadable database outweighs a readable one. Readable and absent gives true, readable
    // and unreadable gives false, and two absent ones give false without being blocked either.
    return !blocked() && (messages == Access::readable || notifications == Access::readable);
}

bool PermissionsModel::Probe::blocked() const
{
    return messages == Access::unreadable || notifications == Access::unreadable;
}

QString PermissionsModel::notificationDatabase()
{
    return Paths::notificationDatabaseDirectory() + u"/db"_s;
}

PermissionsModel::Access PermissionsModel::probeDatabase(const QString &path)
{
    // A folder on the way that may not be searched hides the file as well as a missing one would:
    // only "no such file" counts as absent.
    struct stat info = {};
    // ENOTDIR means that a parent in the path is a plain file, so nothing can exist below it: that
    // is absence too.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Access::absent : Access::unreadable;
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    if (!db.isOpen())
        return Access::unreadable;
    // SQLite touches the file's contents only when a query needs them, so a successful open does
    // not prove that it can be read. The count forces that read and returns a row even when the
    // schema is empty.
    SqliteStatement statement = db.prepare(u"SELECT count(*) FROM sqlite_master"_s);
    return statement.isValid() && statement.step() == SqliteStatement::Step::row ? Access::readable
                                                                                 : Access::unreadable;
}

PermissionsModel::Probe PermissionsModel::probeFullDiskAccess()
{
    Probe probe {probeDatabase(Paths::messagesDatabase()), probeDatabase(notificationDatabase())};
    // Needs both answers first, because they decide which folder is looked for.
    probe.folderPresent = QFileInfo(databaseFolder(probe)).isDir();
    return probe;
}

QString PermissionsModel::databaseFolder(const Probe &probe)
{
    // Messages wins a tie: with both unreadable, or neither, its folder is the answer.
    return probe.notifications == Access::unreadable && probe.messages != Access::unreadable
        ? Paths::notificationDatabaseDirectory()
        : QFileInfo(Paths::messagesDatabase()).path();
}

// The four services are held by reference and must outlive the model.
PermissionsModel::PermissionsModel(Scheduler &scheduler, UserDefaults &defaults, UserAlerts &alerts,
    UrlOpener &opener, std::function<int()> calendarStatus, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_defaults(defaults)
    , m_alerts(alerts)
    , m_opener(opener)
    , m_readCalendarStatus(std::move(calendarStatus))
    , m_hooks(std::move(hooks))
{ }

PermissionsModel::~PermissionsModel() = default;

QString PermissionsModel::phoneLinkStatus() const
{
    if (!m_phoneName.isEmpty())
        return u"Connected to %1 through KDE Connect. Brevane is watching your texts."_s.arg(m_phoneName);
    // Asks the probe and not the model's fullDiskAccess(), which is also true for a phone alone.
    if (m_probe.fullDiskAccess())
        return u"The Messages database is readable. Brevane is watching Messages."_s;
    if (m_phoneLinkRunning)
        return u"KDE Connect is running, but no paired phone is reachable. Open KDE Connect on your phone "
               u"and make sure it's on the same network."_s;
    return u"KDE Connect isn't running on this computer."_s;
}

void PermissionsModel::setPhoneLink(bool running, const QString &phoneName)
{
    if (m_phoneLinkRunning == running && m_phoneName == phoneName)
        return;
    // A connected phone grants access by itself, so the value is taken before and after the
    // change. Going from no name to a name may flip it; going from one name to another does not.
    const bool access = fullDiskAccess();
    m_phoneLinkRunning = running;
    m_phoneName = phoneName;
    Q_EMIT phoneLinkChanged();
    if (access != fullDiskAccess())
        Q_EMIT fullDiskAccessChanged();
}

void PermissionsModel::refresh()
{
    const Probe probe = probeFullDiskAccess();
    const int calendar = m_readCalendarStatus ? m_readCalendarStatus() : 0;
    const bool focusFilterUsed = m_defaults.boolValue(QString::fromLatin1(kHasUsedFocusFilterKey));
    // The task may run after the model is gone, which the guarded pointer detects.
    MainQueue::async([self = QPointer(this), probe, calendar, focusFilterUsed] {
        if (!self)
            return;
        if (self->m_probe != probe) {
            self->m_probe = probe;
            Q_EMIT self->fullDiskAccessChanged();
            // The status line is built partly from the probe, so it may have changed as well.
            Q_EMIT self->phoneLinkChanged();
        }
        if (self->m_calendarStatus != calendar) {
            self->m_calendarStatus = calendar;
            Q_EMIT self->calendarStatusChanged();
        }
        if (self->m_focusFilterUsed != focusFilterUsed) {
            self->m_focusFilterUsed = focusFilterUsed;
            Q_EMIT self->focusFilterUsedChanged();
        }
    });
}

void PermissionsModel::startPolling()
{
    refresh();
    schedulePoll();
}

void PermissionsModel::stopPolling()
{
    // Dropping the handle also makes isPolling() false.
    m_poll.reset();
}

void PermissionsModel::schedulePoll()
{
    // The handle is the model's: destroying the model cancels the next poll.
    m_poll = m_scheduler.schedule(kPollInterval, [this] {
        refresh();
        schedulePoll();
    });
}

void PermissionsModel::relaunch()
{
    // Each relaunch asks for termination at most once, whatever an earlier one
    // (failed, say) left behind; answers of an earlier one no longer count.
    const quint64 attempt = ++m_relaunchAttempt;
    m_terminationRequested = false;
    // The answer may come on another thread: it is handled on the main queue.
    const LaunchDone done = [self = QPointer(this), attempt](bool launched, const QString &error) {
        MainQueue::async([self, attempt, launched, error] {
            if (self && self->m_relaunchAttempt == attempt)
                self->successorLaunched(launched, error);
        });
    };
    // Armed before the launch, so that a hook that never answers still leads to termination. It is
    // not cancelled on an answer: the flag turns it into a no-op.
    m_relaunchFallback = m_scheduler.schedule(kRelaunchFallback, [this] { terminateOnce(); });
    if (m_hooks.launchSuccessor)
        m_hooks.launchSuccessor(done);
    else
        done(false, u"nothing to start"_s);
}

void PermissionsModel::successorLaunched(bool launched, const QString &error)
{
    if (launched) {
        // The claim comes before the request to end, so the shutdown is already claimed when
        // termination begins.
        if (m_hooks.claimShutdown)
            m_hooks.claimShutdown();
        terminateOnce();
        return;
    }
    qCInfo(lcShell).noquote() << u"Brevane: relaunch failed: "_s + error;
    // Disarms the pending fallback: after a failed launch the application keeps running and shows
    // the warning.
    m_terminationRequested = true;
    m_alerts.showWarning(u"Couldn't relaunch Brevane"_s,
        u"Quit Brevane and open it again from your applications menu. It opens the Messages database "
        u"afresh when it starts."_s);
}

void PermissionsModel::terminateOnce()
{
    if (std::exchange(m_terminationRequested, true))
        return;
    if (m_hooks.requestTermination)
        m_hooks.requestTermination();
}

void PermissionsModel::openPrivacyPane(const QString &anchor)
{
    if (anchor == QLatin1StringView(kContactsAnchor)) {
        // Access to the address books is the folder's own modes. A folder not made yet opens where
        // it goes, so that the person can make it there.
        QDir folder(contactsFolder(m_defaults));
        // Climbs by path text, because QDir::cdUp() refuses a parent that does not exist. If
        // /a/b/c and /a/b are missing, /a opens.
        while (!folder.exists() && !folder.isRoot())
            folder.setPath(QFileInfo(folder.absolutePath()).path());
        (void)m_opener.open(QUrl::fromLocalFile(folder.absolutePath()));
        return;
    }
    if (anchor != QLatin1StringView(kAllFilesAnchor))
        return;
    // Probes afresh, since the stored answer may be old when no polling runs.
    const QString folder = databaseFolder(probeFullDiskAccess());
    if (!QFileInfo(folder).isDir())
        return;
    (void)m_opener.open(QUrl::fromLocalFile(folder));
}

} // namespace brevane
