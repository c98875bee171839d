/*
 * Feeds NotificationMirrorWatcher from its two sources, the notification database scanned after
 * file events and a hand-fed stream for when there is no database, and records its decisions and
 * statuses as short strings. The helpers give records delivery times relative to the fake clock,
 * fire an event and let the scan's results reach the main queue. The tests cover what counts as
 * old, deliveries dated in the future, records and databases that cannot be read, and stopping.
 */
#include "app/messages/notification_mirror_watcher.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_records.h"
#include "platform/paths/paths.h"
#include "tests/fakes/fake_file_events.h"
#include "tests/fakes/hand_fed_records.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/notification_database.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Decision = NotificationMirrorPolicy::Decision;

class NotificationMirrorWatcherTest : public ::testing::Test
{
protected:
    // Without a stream, the mirror has the database as its one source.
    void makeMirror(NotificationRecords *records = nullptr)
    {
        mirror = std::make_unique<NotificationMirrorWatcher>(
            QStringList {"Mia Stone"},
            [this](const MirroredNotification &n, const Decision &d) {
                // The line holds the record id, the decision's kind as a number, and its value: "3
                // 0 Mia Stone" is a VIP match on record 3, "4 1 482913" a code in record 4.
                surfaced << QStringLiteral("%1 %2 %3").arg(n.recordID).arg(int(d.kind)).arg(d.value);
            },
            [this](const MirrorStatus &status) {
                // The names are picked by the numeric value of the status kind, so their order has
                // to follow the enum; a kind added in the middle would shift them.
                const char *kinds[] = {"watching", "starting", "noAccess", "unrecognized", "following"};
                statuses << QStringLiteral("%1 %2").arg(kinds[int(status.kind)]).arg(status.records);
            },
            &files, records, scheduler, std::make_unique<SerialQueue>("com.brevane.notificationmirror"),
            folder);
    }
    // Seconds since 2001-01-01 UTC, `offset` seconds from the scheduler's now.
    double at(double offset) const
    {
        // 978307200000 is 2001-01-01 in Unix milliseconds. At a clock of 978307210000, an offset
        // of -5 gives 10 - 5 = 5 seconds.
        return double(scheduler.now().toMSecsSinceEpoch() - 978307200000) / 1000.0 + offset;
    }
    void addRecord(qint64 id, const QString &app, const QString &title, const QString &body, double offset)
    {
        db().addRecord(id, app,
            NotificationDatabase::binaryPlist(NotificationDatabase::record(app, title, body)), at(offset));
    }
    NotificationDatabase &db()
    {
        // Created at first use, so a test that adds no record leaves the path empty for the mirror
        // to find it so.
        if (!database)
            database = std::make_unique<NotificationDatabase>(folder + "/db");
        return *database;
    }
    void settle()
    {
        // The scans come first, since they hand their decisions and statuses to the main queue.
        mirror->waitForScans();
        drainMainQueue();
    }
    void touchAndScan()
    {
        files.fire(folder + "/db");
        settle();
        // A scan waits 0.3 seconds after an event, so a burst of writes is read once.
        scheduler.advance(0.3);
        settle();
    }

    TempHome home;
    // The path is looked up while the fixture is being built, so the temporary home has to be in
    // place before it.
    QString folder = Paths::notificationDatabaseDirectory();
    ManualScheduler scheduler;
    FakeFileEvents files;
    std::unique_ptr<NotificationDatabase> database;
    QStringList surfaced;
    QStringList statuses;
    std::unique_ptr<NotificationMirrorWatcher> mirror;
};

TEST_F(NotificationMirrorWatcherTest, SurfacesNewDecisionsAndNothingFromBefore)
{
    // Both records were delivered before the start and may not surface, however recent they are,
    // but they do count in the "watching 2" status.
    addRecord(1, "com.tinyspeck.slackmacgap", "Mia Stone", "old", -600);
    addRecord(2, "com.tinyspeck.slackmacgap", "Mia Stone", "just before", -5);
    makeMirror();
    LogCapture log;
    mirror->start();
    settle();
    EXPECT_EQ(log.lines(), QStringList {"Brevane notification mirror started (file watch on)"});
    EXPECT_EQ(statuses, QStringList {"watching 2"});
    EXPECT_EQ(surfaced, QStringList());

    // Ten seconds on, an offset of -8 means a delivery two seconds after the start, in a row
    // written only now.
    scheduler.advance(10);
    addRecord(3, "com.tinyspeck.slackmacgap", "Mia Stone", "written late", -8); // within the write lag
    addRecord(4, "org.gnome.Calendar", "Bank", "Your verification code is 482913", 0);
    addRecord(5, "org.gnome.Calendar", "Meeting", "nothing to see", 0);
    files.fire(folder + "/db");
    files.fire(folder + "/db-wal");
    settle();
    scheduler.advance(0.3);
    settle();
    EXPECT_EQ(surfaced, (QStringList {"3 0 Mia Stone", "4 1 482913"}));
    EXPECT_EQ(statuses.last(), "watching 5");

    // The names are changed on the running mirror, so the next scan must already judge record 6 by
    // the empty list.
    mirror->setVIPNames({});
    addRecord(6, "com.tinyspeck.slackmacgap", "Mia Stone", "not a VIP any more", 0);
    touchAndScan();
    EXPECT_EQ(surfaced.size(), 2);
}

TEST_F(NotificationMirrorWatcherTest, AFutureDeliveryWakesTheMirror)
{
    // Nothing touches the database after the start, so the mirror has to wake itself for this
    // record. At 120 seconds it is still quiet, and half a second later the record has surfaced.
    addRecord(1, "com.tinyspeck.slackmacgap", "Mia Stone", "later", 120);
    makeMirror();
    mirror->start();
    settle();
    scheduler.advance(120);
    settle();
    EXPECT_EQ(surfaced, QStringList());
    scheduler.advance(0.5);
    settle();
    EXPECT_EQ(surfaced, QStringList {"1 0 Mia Stone"});
}

TEST_F(NotificationMirrorWatcherTest, UnrecognizedRecordsAndABusyDatabase)
{
    // One record that cannot be parsed, with no readable one beside it, makes the whole format
    // count as unrecognized.
    db().addRecord(1, "com.x", "not a plist", at(-60));
    makeMirror();
    mirror->start();
    settle();
    EXPECT_EQ(statuses.last(), "unrecognized 0");

    // A later scan that finds a record it can read clears it.
    addRecord(2, "com.tinyspeck.slackmacgap", "Tom", "hi", 0);
    touchAndScan();
    EXPECT_EQ(statuses.last(), "watching 2");

    // A busy database is no verdict about the format.
    sqlite3 *locker = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/db").toUtf8().constData(), &locker), SQLITE_OK);
    // The exclusive lock is held by a second connection through the scan after the event and the
    // following 300 seconds. Failed reads in that time must leave the last status standing, so no
    // new one is added.
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const qsizetype before = statuses.size();
    touchAndScan();
    scheduler.advance(300);
    settle();
    EXPECT_EQ(statuses.size(), before);
    sqlite3_exec(locker, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
}

TEST_F(NotificationMirrorWatcherTest, WithoutAccessNothingIsBaselinedUntilItReads)
{
    QDir().mkpath(folder + "/db"); // something that is not a database
    makeMirror();
    mirror->start();
    settle();
    EXPECT_EQ(statuses, QStringList {"noAccess 0"});

    QDir(folder + "/db").removeRecursively();
    // Delivered one second before access came, this record belongs to the first scan that can
    // read, which sets the baseline and surfaces nothing. Record 2 comes after that and does
    // surface.
    addRecord(1, "com.tinyspeck.slackmacgap", "Mia Stone", "from before access", -1);
    touchAndScan();
    EXPECT_EQ(surfaced, QStringList());
    addRecord(2, "com.tinyspeck.slackmacgap", "Mia Stone", "after", 0);
    touchAndScan();
    EXPECT_EQ(surfaced, QStringList {"2 0 Mia Stone"});
    // After "noAccess" there is one more status for each of the two scans that could read.
    EXPECT_EQ(statuses.size(), 3);
}

TEST_F(NotificationMirrorWatcherTest, TheStreamFeedsTheSameRulesAndStopEndsEverything)
{
    HandFedRecords records;
    makeMirror(&records);
    mirror->start();
    settle();
    EXPECT_EQ(statuses, QStringList {"following 0"}) << "without a database the stream is the source";
    // Bob is no VIP, so his record does not surface, yet it is counted in the final "following 2".
    records.post({.recordID = 1, .appID = "slack", .title = "Mia Stone", .body = "hi"});
    records.post({.recordID = 2, .appID = "Slack", .title = "Bob", .body = "hello"});
    settle();
    EXPECT_EQ(surfaced, QStringList {"1 0 Mia Stone"});
    // Statuses on their way to the main thread give way to newer ones: the line ends on the count
    // of what the stream brought, whatever it passed on the way.
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("following 0"));
    EXPECT_EQ(statuses.last(), QStringLiteral("following 2"))
        << "the status line counts what the stream brought";

    // Updates in place keep the record id: a new text is that conversation's newest message (a card
    // again, or a first card for one that was ignored before); the same text again is not.
    records.post({.recordID = 1, .appID = "slack", .title = "Mia Stone", .body = "hi"});
    records.post({.recordID = 1, .appID = "slack", .title = "Mia Stone", .body = "hi again"});
    records.post({.recordID = 2, .appID = "Slack", .title = "Mia Stone", .body = "now from Mia"});
    records.post({.recordID = 2, .appID = "Slack", .title = "Mia Stone", .body = "now from Mia"});
    settle();
    EXPECT_EQ(surfaced, (QStringList {"1 0 Mia Stone", "1 0 Mia Stone", "2 0 Mia Stone"}));

    // The record is posted but not yet handled when stop() runs, so it must be dropped on its way.
    // The one posted after the stop and ten more minutes of timers must not add anything either.
    records.post({.recordID = 3, .appID = "slack", .title = "Mia Stone", .body = "queued before the stop"});
    mirror->stop();
    settle();
    records.post({.recordID = 4, .appID = "slack", .title = "Mia Stone", .body = "after"});
    scheduler.advance(600);
    settle();
    EXPECT_EQ(surfaced.size(), 3);
    EXPECT_EQ(files.watchedPaths(), QStringList());
}

} // namespace
} // namespace brevane
