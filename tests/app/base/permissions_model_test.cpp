/*
 * Checks how the permissions model judges access to the Messages and notification databases,
 * publishes changes while polling, relaunches the app and opens the folder behind a privacy pane.
 * Each test builds a rig with its own temporary home, puts real files there and then probes them
 * directly or through a model. Time moves only when a test settles the manual scheduler, so polls,
 * relaunch answers and the fallback come at exact moments. Alerts and opened URLs are recorded by
 * fakes, and the relaunch hooks only count or answer.
 */
#include "app/base/permissions_model.h"
#include "platform/contacts/contacts_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/notification_database.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/without_file_override.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Access = PermissionsModel::Access;

// A temporary home whose two databases a test puts in place, moves away and brings back.
struct PermissionsRig
{
    // The status closure reads the rig's field at each call, so a test can change calendarStatus
    // after the model is made and the next poll sees it. It captures this, so the rig must stay
    // where it is while the model lives.
    PermissionsModel &make(PermissionsModel::Hooks hooks = {})
    {
        model = std::make_unique<PermissionsModel>(
            scheduler, defaults, alerts, opener, [this] { return calendarStatus; }, std::move(hooks));
        return *model;
    }

    // Static, so that a table row can arrange files without being handed a rig. A rig must be
    // alive all the same, since its temporary home is where these paths are meant to lead.
    static QString messages() { return Paths::messagesDatabase(); }
    static QString notifications() { return PermissionsModel::notificationDatabase(); }
    static void writeGarbage(const QString &path)
    {
        // A fresh home may lack the folder, and opening a file for writing does not create one.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file exists and opens, but 4096 letters are no database, which makes it unreadable
        // rather than absent.
        file.write(QByteArray(4096, 'x'));
    }
    // Out of the way and back, as a sync tool or a restore would.
    static void moveAway(const QString &path) { ASSERT_TRUE(QFile::rename(path, path + u".away"_s)); }
    // QFile::rename does not overwrite, so whatever has taken the old path must be removed first.
    static void bringBack(const QString &path) { ASSERT_TRUE(QFile::rename(path + u".away"_s, path)); }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    RecordingAlerts alerts;
    RecordingUrlOpener opener;
    ManualScheduler scheduler;
    int calendarStatus = 0;
    // Last, so that it is destroyed first, while the scheduler, defaults, alerts and opener it was
    // built with still exist.
    std::unique_ptr<PermissionsModel> model;
};

// The rows follow one rule: access takes at least one readable database and none unreadable, and a
// single unreadable one means blocked. So absent with readable is access, absent with absent is
// neither, and unreadable with readable is blocked.
TEST(PermissionsModelTest, TheProbeTellsAbsentFromReadableFromThereButUnreadable)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        Access messages;
        Access notifications;
        bool fullDiskAccess;
        bool blocked;
    };
    // File modes stop this thread even under root, where the kernel lets them.
    const WithoutFileOverride modesApply;
    // True only when running as root and the override could not be dropped. The last row then
    // expects the closed file to be readable, with access and no block.
    const bool root = ::geteuid() == 0 && !modesApply.active();
    const std::vector<Case> cases = {
        {"Messages never set up here", [] {}, Access::absent, Access::absent, false, false},
        {"both readable",
            [] {
                // Both fakes are gone before the probe runs; the files they made stay behind for
                // it.
                ChatDatabase chat(PermissionsRig::messages());
                NotificationDatabase records(PermissionsRig::notifications());
            },
            Access::readable, Access::readable, true, false},
        {"only the notification database: still access, as the privacy database once answered",
            [] { NotificationDatabase records(PermissionsRig::notifications()); }, Access::absent,
            Access::readable, true, false},
        {"a damaged Messages database is there and cannot be read",
            [] {
                PermissionsRig::writeGarbage(PermissionsRig::messages());
                NotificationDatabase records(PermissionsRig::notifications());
            },
            Access::unreadable, Access::readable, false, true},
        {"a folder where the notification database should be",
            [] {
                ChatDatabase chat(PermissionsRig::messages());
                // Makes a directory at the database's own path: something is there, so it is not
                // absent, yet it cannot be read as a database.
                QDir().mkpath(PermissionsRig::notifications());
            },
            Access::readable, Access::unreadable, false, true},
        // Root that keeps its override reads past file modes: there the row can only show that nothing
        // breaks.
        {"a Messages database closed to its reader",
            [] {
                ChatDatabase chat(PermissionsRig::messages());
                QFile::setPermissions(PermissionsRig::messages(), {});
            },
            root ? Access::readable : Access::unreadable, Access::absent, root, !root},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row, made before arrange() writes into it, so no row sees the files
        // of another.
        PermissionsRig rig;
        c.arrange();
        const PermissionsModel::Probe probe = PermissionsModel::probeFullDiskAccess();
        EXPECT_EQ(probe.messages, c.messages);
        EXPECT_EQ(probe.notifications, c.notifications);
        EXPECT_EQ(probe.fullDiskAccess(), c.fullDiskAccess);
        EXPECT_EQ(probe.blocked(), c.blocked);
        // Undoes the closed row's modes before the home goes. In rows without a Messages database
        // the call fails, and that is ignored.
        QFile::setPermissions(PermissionsRig::messages(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST(PermissionsModelTest, TheProbeNeverWritesOrCreates)
{
    PermissionsRig rig;
    ChatDatabase chat(PermissionsRig::messages());
    // Read inside a lambda so that this handle is closed again before the probe opens the
    // database.
    const QByteArray before = [] {
        QFile file(PermissionsRig::messages());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    (void)PermissionsModel::probeFullDiskAccess();
    QFile file(PermissionsRig::messages());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // This test never makes a notification database, so one found here would have been created by
    // the probe.
    EXPECT_FALSE(QFileInfo::exists(PermissionsRig::notifications()));
    // The journal and the write-ahead log are what SQLite puts beside a database it writes to.
    EXPECT_FALSE(QFileInfo::exists(PermissionsRig::messages() + u"-journal"_s));
    EXPECT_FALSE(QFileInfo::exists(PermissionsRig::messages() + u"-wal"_s));
}

TEST(PermissionsModelTest, PollingPublishesChangesOnlyAndStops)
{
    PermissionsRig rig;
    ChatDatabase chat(PermissionsRig::messages());
    PermissionsModel &model = rig.make();
    // The counters are attached before polling starts, so the first publication is counted too.
    SignalCounter access(&model, QMetaMethod::fromSignal(&PermissionsModel::fullDiskAccessChanged));
    SignalCounter calendar(&model, QMetaMethod::fromSignal(&PermissionsModel::calendarStatusChanged));
    SignalCounter focus(&model, QMetaMethod::fromSignal(&PermissionsModel::focusFilterUsedChanged));

    model.startPolling();
    EXPECT_FALSE(model.fullDiskAccess()) << "published one main-queue hop later";
    settle(rig.scheduler);
    EXPECT_TRUE(model.fullDiskAccess());
    EXPECT_EQ(access.count(), 1);

    settle(rig.scheduler, PermissionsModel::kPollInterval * 3);
    EXPECT_EQ(access.count(), 1) << "unchanged values publish nothing";
    EXPECT_EQ(calendar.count(), 0);
    EXPECT_EQ(focus.count(), 0);

    // The database goes away and comes back damaged: gone is no access, damaged is blocked.
    PermissionsRig::moveAway(PermissionsRig::messages());
    settle(rig.scheduler, PermissionsModel::kPollInterval);
    EXPECT_FALSE(model.fullDiskAccess());
    EXPECT_FALSE(model.accessBlocked());
    // The first change was gaining access, the second is losing it.
    EXPECT_EQ(access.count(), 2);
    PermissionsRig::writeGarbage(PermissionsRig::messages());
    settle(rig.scheduler, PermissionsModel::kPollInterval);
    EXPECT_TRUE(model.accessBlocked());
    // Full disk access was already false and stays so; only the blocked state changed. The one
    // signal announces both values, so a listener has to read both.
    EXPECT_EQ(access.count(), 3);
    // Repaired (the good file back over it): the next poll, at most one interval later, sees it.
    ASSERT_TRUE(QFile::remove(PermissionsRig::messages()));
    PermissionsRig::bringBack(PermissionsRig::messages());
    // Stops just short of the next poll, where the old state must still show; the remaining 0.1
    // then triggers it.
    settle(rig.scheduler, PermissionsModel::kPollInterval - 0.1);
    EXPECT_TRUE(model.accessBlocked());
    settle(rig.scheduler, 0.1);
    EXPECT_TRUE(model.fullDiskAccess());
    EXPECT_FALSE(model.accessBlocked());

    rig.calendarStatus = 3;
    rig.defaults.setValue(QString::fromLatin1(PermissionsModel::kHasUsedFocusFilterKey), true);
    settle(rig.scheduler, PermissionsModel::kPollInterval);
    EXPECT_EQ(model.calendarStatus(), 3);
    EXPECT_TRUE(model.focusFilterUsed());
    EXPECT_EQ(calendar.count(), 1);
    EXPECT_EQ(focus.count(), 1);

    model.stopPolling();
    EXPECT_FALSE(model.isPolling());
    rig.calendarStatus = 2;
    settle(rig.scheduler, PermissionsModel::kPollInterval * 5);
    EXPECT_EQ(model.calendarStatus(), 3) << "no poll after stopPolling()";
    // Nothing is left in the scheduler: stopping withdraws the next poll instead of letting it run
    // and do nothing.
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
}

TEST(PermissionsModelTest, RelaunchEndsThisCopyOnceClaimedOrUnclaimedOrKeepsItRunning)
{
    struct Case
    {
        const char *name;
        std::optional<bool> launched; // none: the successor's answer never comes in time
        int claims;
        int terminations;
        bool alert;
    };
    const Case cases[] = {
        {"the successor runs: one claimed termination", true, 1, 1, false},
        {"the successor could not be started: the alert, and this copy lives on", false, 0, 0, true},
        {"no answer within the fallback: one unclaimed termination", std::nullopt, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionsRig rig;
        LogCapture log;
        int claims = 0;
        int terminations = 0;
        PermissionsModel::Hooks hooks;
        hooks.launchSuccessor = [&c](const PermissionsModel::LaunchDone &done) {
            // Tests whether there is an answer, not what it is. With none, done is never called
            // and only the fallback can act.
            if (c.launched)
                done(*c.launched, *c.launched ? QString() : u"No such file or directory"_s);
        };
        // Claimed only when the successor is known to run; the fallback ends this copy without a
        // claim.
        hooks.claimShutdown = [&] { ++claims; };
        hooks.requestTermination = [&] { ++terminations; };
        PermissionsModel &model = rig.make(std::move(hooks));
        model.relaunch();
        EXPECT_EQ(terminations, 0) << "the answer is handled on the main queue";
        settle(rig.scheduler, PermissionsModel::kRelaunchFallback - 0.1);
        // Taken just before the fallback is due. With a successor running it is already 1; without
        // an answer it is still 0 and becomes 1 in the next settle.
        const int early = terminations;
        // Goes well past the fallback, which also shows that it adds no second termination after a
        // success and none after a failure.
        settle(rig.scheduler, 10);
        EXPECT_EQ(claims, c.claims);
        EXPECT_EQ(terminations, c.terminations);
        // Asks whether an answer came, so the failed launch is checked here as well, with 0
        // expected both times.
        if (c.launched) {
            EXPECT_EQ(early, c.terminations) << "the answer, not the fallback, ended it";
        }
        if (c.alert) {
            ASSERT_EQ(rig.alerts.alerts().size(), 1);
            EXPECT_EQ(rig.alerts.alerts().first().message, u"Couldn't relaunch Brevane"_s);
            EXPECT_TRUE(log.contains(u"Brevane: relaunch failed: No such file or directory"_s))
                << log.lines().join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(rig.alerts.alerts().isEmpty());
        }
    }
}

TEST(PermissionsModelTest, ARelaunchAfterAFailedOneStillEndsThisCopy)
{
    struct Case
    {
        const char *name;
        std::optional<bool> launched; // the second relaunch's answer; none: it never comes
        int claims;
    };
    const Case cases[] = {
        {"the second successor runs: one claimed termination", true, 1},
        {"the second gets no answer: the fallback ends it unclaimed", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionsRig rig;
        int claims = 0;
        int terminations = 0;
        // The first relaunch fails. The hook holds this by reference, so changing it later changes
        // the next answer.
        std::optional<bool> answer = false;
        PermissionsModel::Hooks hooks;
        hooks.launchSuccessor = [&answer](const PermissionsModel::LaunchDone &done) {
            if (answer)
                done(*answer, *answer ? QString() : u"No such file or directory"_s);
        };
        hooks.claimShutdown = [&] { ++claims; };
        hooks.requestTermination = [&] { ++terminations; };
        PermissionsModel &model = rig.make(std::move(hooks));
        model.relaunch();
        // Long enough for a fallback left over from the failed attempt to fire, which the check
        // for 0 terminations would catch.
        settle(rig.scheduler, 10);
        ASSERT_EQ(terminations, 0);
        ASSERT_EQ(rig.alerts.alerts().size(), 1);

        answer = c.launched;
        model.relaunch();
        settle(rig.scheduler, 10);
        EXPECT_EQ(claims, c.claims);
        // Exactly one in both rows: the earlier failure neither blocks the second attempt nor adds
        // a termination of its own.
        EXPECT_EQ(terminations, 1);
        // Still the alert of the first attempt; the second one, answered or not, shows none.
        EXPECT_EQ(rig.alerts.alerts().size(), 1);
    }
}

TEST(PermissionsModelTest, ThePrivacyPaneIsTheFolderOfTheDatabaseConcerned)
{
    struct Case
    {
        const char *name;
        std::function<void(PermissionsRig &)> arrange;
        QString anchor;
        std::function<QString(PermissionsRig &)> opened; // empty: nothing opens
    };
    const auto messagesFolder = [](PermissionsRig &) { return QFileInfo(PermissionsRig::messages()).path(); };
    // Stores only the setting and creates no folder, so each row decides how much of the path
    // exists.
    const auto setContactsFolder = [](PermissionsRig &rig, const QString &below) {
        ASSERT_TRUE(rig.defaults.setValue(u"contactsFolder"_s, QDir(rig.dir.path()).filePath(below)));
    };
    const std::vector<Case> cases = {
        {"the Messages folder", [](PermissionsRig &) { ChatDatabase chat(PermissionsRig::messages()); },
            u"Privacy_AllFiles"_s, messagesFolder},
        {"the notification database's folder when only it is blocked",
            [](PermissionsRig &) {
                ChatDatabase chat(PermissionsRig::messages());
                // Messages stays readable, so the pane has to go to the database that is blocked
                // and not simply to the first one.
                PermissionsRig::writeGarbage(PermissionsRig::notifications());
            },
            u"Privacy_AllFiles"_s, [](PermissionsRig &) { return Paths::notificationDatabaseDirectory(); }},
        {"no folder there: nothing", [](PermissionsRig &) {}, u"Privacy_AllFiles"_s, {}},
        {"an anchor without a folder here: nothing",
            [](PermissionsRig &) { ChatDatabase chat(PermissionsRig::messages()); }, u"Privacy_Calendars"_s,
            {}},
        {"the folder of address books",
            [](PermissionsRig &) { ASSERT_TRUE(QDir().mkpath(defaultContactsFolder())); },
            u"Privacy_Contacts"_s, [](PermissionsRig &) { return defaultContactsFolder(); }},
        {"the folder of address books that the setting names",
            [&](PermissionsRig &rig) {
                setContactsFolder(rig, u"books/contacts"_s);
                ASSERT_TRUE(QDir(rig.dir.path()).mkpath(u"books/contacts"_s));
                // The default folder exists too, so the row fails if the setting does not take
                // precedence.
                ASSERT_TRUE(QDir().mkpath(defaultContactsFolder()));
            },
            u"Privacy_Contacts"_s, [](PermissionsRig &rig) { return rig.dir.filePath(u"books/contacts"_s); }},
        {"a folder of address books not made yet: the nearest folder above it",
            [&](PermissionsRig &rig) {
                setContactsFolder(rig, u"books/a/contacts"_s);
                // Only the top folder is made. From books/a/contacts the search passes the missing
                // books/a and ends at books.
                ASSERT_TRUE(QDir(rig.dir.path()).mkpath(u"books"_s));
            },
            u"Privacy_Contacts"_s, [](PermissionsRig &rig) { return rig.dir.filePath(u"books"_s); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PermissionsRig rig;
        c.arrange(rig);
        // No poll has run on this model, so the folder is found from the files and settings as
        // they are at the call.
        rig.make().openPrivacyPane(c.anchor);
        if (c.opened) {
            // Compares the whole list, so a second opened folder would fail as well as a wrong
            // one.
            EXPECT_EQ(rig.opener.opened(), QList<QUrl> {QUrl::fromLocalFile(c.opened(rig))});
        } else {
            EXPECT_TRUE(rig.opener.opened().isEmpty());
        }
    }
}

} // namespace
} // namespace brevane
