/*
 * Runs MessageWatcher against a SQLite chat database in a temporary home and compares the text
 * lines its callbacks leave behind. Time and, but for one case, file events are fakes: a test
 * writes rows, fires an event, moves the scheduler by hand, then lets the watcher's queue and
 * after it the main queue run dry before looking at the reports. The cases follow the mark, the
 * highest ROWID already read, through a start with and without a database, lost and regained
 * access, replaced files, the slow safety poll and stopping.
 */
#include "app/messages/message_watcher.h"
#include "app/messages/vip_store.h"
#include "core/cards/message_text.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_file_events.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/without_file_override.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// What the watcher reported, in order, one line per callback.
struct Reports
{
    QStringList lines;
    // The lambdas capture this, so the Reports object has to stay where it is and outlive the
    // watcher that holds them.
    MessageWatcher::Callbacks callbacks()
    {
        return {
            .onNew =
                [this](const QString &name, const QString &text, const QString &handle,
                    const std::optional<QString> &image, const std::optional<QString> &chat, qint64 rowID) {
                    // A missing image or chat becomes "-": "vip Mia Stone|hi|+15550100|-|-|2" is
                    // the text "hi" from row 2 with neither photo nor chat.
                    lines << QStringLiteral("vip %1|%2|%3|%4|%5|%6")
                                 .arg(name, text, handle, image.value_or("-"), chat.value_or("-"))
                                 .arg(rowID);
                },
            .onOTP = [this](
                         const QString &code, const QString &from) { lines << "otp " + code + "|" + from; },
            .onUrgent = [this](const QString &from,
                            const QString &text) { lines << "urgent " + from + "|" + text; },
            .onTrouble = [this] { lines << "trouble"; },
            .onRecovered = [this] { lines << "recovered"; },
        };
    }
};

// Builds the smallest archived body the tests need: the class name, eleven filler bytes, a plus
// sign, one length byte and the text. "from the archive" has 16 characters, so its length byte is
// 0x10. One byte suits short texts; the huge body further down writes 0x82 there, followed by a
// four-byte length.
QByteArray archived(const QByteArray &text)
{
    return QByteArray("NSString") + QByteArray(11, 'x') + '+' + char(text.size()) + text;
}

class MessageWatcherTest : public ::testing::Test
{
protected:
    // The default contact is written with spaces while the handles in the database have none, so
    // the tests that use it also depend on numbers being compared without their formatting.
    // Passing no events selects the fixture's fake ones.
    void makeWatcher(QList<VIPContact> contacts = {{"Mia Stone", "+1 555 0100", false, std::nullopt}},
        FileEvents *events = nullptr)
    {
        watcher = std::make_unique<MessageWatcher>(Paths::messagesDatabase(), std::move(contacts),
            reports.callbacks(), events ? events : &files, scheduler,
            std::make_unique<SerialQueue>(QStringLiteral("com.brevane.watcher")));
    }
    // A file event, then the half second the watcher waits for the rest of a burst.
    void touchAndPoll()
    {
        // The first settle lets work queued by the event finish before the clock moves, so the
        // half second is already running when it is advanced. The second one completes the poll
        // that has then come due and delivers its callbacks.
        files.fire(Paths::messagesDatabase());
        settle();
        scheduler.advance(0.5);
        settle();
    }
    void settle()
    {
        // The order matters: a poll on the serial queue passes its results on to the main queue,
        // so draining the main queue first could miss them.
        watcher->waitForPolls();
        drainMainQueue();
    }

    // Members are destroyed in reverse order, so the watcher goes first, while the scheduler, file
    // events and reports it points to still exist. The temporary home comes first because the
    // database path is resolved inside it.
    TempHome home;
    ManualScheduler scheduler;
    FakeFileEvents files;
    Reports reports;
    std::unique_ptr<MessageWatcher> watcher;
};

TEST_F(MessageWatcherTest, ReportsEachNewMessageOnceAndNothingFromBefore)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    const qint64 bank = db.addHandle("72975");
    // This row is there before the start and sets the mark to 1, so it must not appear in any
    // report.
    db.addMessage(1, "old text from Mia", mia);
    makeWatcher();
    LogCapture log;
    watcher->start();
    EXPECT_EQ(log.lines(), QStringList {"Brevane Messages watcher started from ROWID 1, 1 VIP(s)"});
    // In write-ahead mode SQLite puts commits into the -wal file first, so watching the database
    // alone could miss a new message. The folder is watched as well, which shows files being
    // created or replaced there.
    EXPECT_EQ(files.watchedPaths(),
        (QStringList {QFileInfo(Paths::messagesDatabase()).path(), Paths::messagesDatabase(),
            Paths::messagesDatabase() + "-wal"}));

    const qint64 group = db.addChat("iMessage;-;chat900", 3);
    // Rows 2 to 8 take different paths: a VIP in a group, a code, an urgent text from a stranger,
    // a stranger's small talk, a handle id without a handle row, an empty text with a readable
    // archived body, and a body with nothing to read. Rows 2, 3, 4 and 7 are reported; 5, 6 and 8
    // are passed over without a callback.
    db.addMessage(2, "lunch?", mia, {group});
    db.addMessage(3, "Your verification code is 482913", bank);
    db.addMessage(4, "URGENT call me now", bank);
    db.addMessage(5, "just saying hi", bank);
    db.addMessage(6, "no handle", 999);
    db.exec(QStringLiteral(
        "INSERT INTO message (ROWID, text, handle_id, attributedBody) VALUES (7, '', %1, X'%2');")
                .arg(mia)
                .arg(QString::fromLatin1(archived("from the archive").toHex())));
    db.exec(QStringLiteral(
        "INSERT INTO message (ROWID, text, handle_id, attributedBody) VALUES (8, NULL, %1, X'00');")
                .arg(mia));

    files.fire(Paths::messagesDatabase());
    settle();
    // 0.4 and then 0.1 seconds add up to exactly the half second of waiting, so this checks both
    // sides of the limit.
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(reports.lines, QStringList()) << "the burst is not over yet";
    scheduler.advance(0.1);
    settle();
    EXPECT_EQ(reports.lines,
        (QStringList {"vip Mia Stone|lunch?|+15550100|-|iMessage;-;chat900|2", "otp 482913|72975",
            "urgent 72975|URGENT call me now", "vip Mia Stone|from the archive|+15550100|-|-|7"}));
    // Row 2 belongs to a chat with three participants, hence group=true; row 7 was put in no chat,
    // which gives false here and "-" in its report.
    EXPECT_TRUE(log.lines().contains("Brevane VIP thread rowID=2 group=true"));
    EXPECT_TRUE(log.lines().contains("Brevane VIP thread rowID=7 group=false"));

    // The last reported row was 7, but the mark has to stand at 8, or the unreadable row would be
    // read again at this poll.
    reports.lines.clear();
    touchAndPoll();
    EXPECT_EQ(reports.lines, QStringList()) << "rows already read, skipped ones included, are not read again";
}

TEST_F(MessageWatcherTest, AHugeTextAndAHugeArchivedBodyAreReadOnlyToTheBound)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    const qint64 stranger = db.addHandle("+15550199");
    makeWatcher();
    watcher->start();
    // 1 MiB each, far past the bound: a stranger's urgent text and a VIP's archived body (32-bit length).
    const QByteArray huge = "urgent, call me " + QByteArray(1024 * 1024, 'a');
    // The hex literal avoids quoting a megabyte of text in the statement, and the cast makes
    // SQLite store it as text instead of a blob.
    db.exec(
        QStringLiteral("INSERT INTO message (ROWID, text, handle_id) VALUES (1, CAST(X'%1' AS TEXT), %2);")
            .arg(QString::fromLatin1(huge.toHex()))
            .arg(stranger));
    QByteArray body = QByteArray("NSString") + QByteArray(11, 'x') + '+' + char(0x82);
    const quint32 length = quint32(huge.size());
    // Writes the length with its lowest byte first. The text has 16 + 1048576 = 1048592 bytes, or
    // 0x00100010, so the loop appends 10 00 10 00.
    for (int shift = 0; shift < 32; shift += 8)
        body += char((length >> shift) & 0xFF);
    body += huge;
    db.exec(QStringLiteral(
        "INSERT INTO message (ROWID, text, handle_id, attributedBody) VALUES (2, NULL, %1, X'%2');")
                .arg(mia)
                .arg(QString::fromLatin1(body.toHex())));
    touchAndPoll();

    ASSERT_EQ(reports.lines.size(), 2);
    const QString bounded = MessageText::fromUtf8(huge);
    // The text is plain ASCII, so a cut cannot fall inside a character and the size is exact: one
    // byte less than maxBytes is kept, and the bytes of the cut mark come on top.
    EXPECT_EQ(bounded.toUtf8().size(), MessageText::maxBytes - 1 + MessageText::cutMark.toUtf8().size());
    EXPECT_EQ(reports.lines[0], "urgent +15550199|" + bounded);
    EXPECT_EQ(reports.lines[1], "vip Mia Stone|" + bounded + "|+15550100|-|-|2");
}

TEST_F(MessageWatcherTest, WithoutAccessAtStartTheFirstReadableDatabaseOnlySeeds)
{
    makeWatcher();
    LogCapture log;
    watcher->start();
    EXPECT_TRUE(log.lines().contains(
        "Brevane: no Messages database at " + Paths::messagesDatabase() + ", so no texts are read from one"));
    EXPECT_TRUE(log.lines().contains("Brevane Messages watcher started from ROWID 0, 1 VIP(s)"));
    // A poll while there is still no database must not count as the first reading, or the row
    // added below would be taken for new.
    touchAndPoll();

    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    // This row is present at the first successful read, so it sets the mark to 1 and stays
    // unreported; row 2, written afterwards, is the first one that counts as new.
    db.addMessage(1, "sent before access", mia);
    touchAndPoll();
    EXPECT_TRUE(
        log.lines().contains("Brevane: Messages access became available; watcher seeded from ROWID 1"));
    db.addMessage(2, "after", mia);
    touchAndPoll();
    EXPECT_EQ(reports.lines, (QStringList {"vip Mia Stone|after|+15550100|-|-|2"}));
}

TEST_F(MessageWatcherTest, LostAccessIsReportedOnceAndWhatArrivedMeanwhileAfterRecovery)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    db.addMessage(1, "before", mia);
    makeWatcher();
    watcher->start();
    touchAndPoll();

    // The database moved away, as when access to it goes: one trouble however many polls fail.
    const QString away = home.path() + "/chat-away.db";
    ASSERT_EQ(std::rename(qPrintable(db.path()), qPrintable(away)), 0);
    touchAndPoll();
    // 300 seconds bring the safety poll too, so polls fail after a file event, on the timer, and
    // after another event, with a single "trouble" between them.
    scheduler.advance(300);
    settle();
    touchAndPoll();
    // Handle 1 is Mia, the first handle added. The temporary connection closes at the end of this
    // statement, before the file is moved back.
    ChatDatabase(away, false)
        .exec("INSERT INTO message (ROWID, text, handle_id) VALUES (2, 'while away', 1);");
    ASSERT_EQ(std::rename(qPrintable(away), qPrintable(db.path())), 0);
    // The mark stays at 1 through the outage, so the row written meanwhile is reported instead of
    // being taken as history. The second poll shows that neither "recovered" nor the row comes
    // twice.
    touchAndPoll();
    touchAndPoll();
    EXPECT_EQ(
        reports.lines, (QStringList {"trouble", "recovered", "vip Mia Stone|while away|+15550100|-|-|2"}));
}

TEST_F(MessageWatcherTest, TheFirstTextOfADatabaseWithoutMessagesIsNew)
{
    // Readable at the start, or first readable later: either way there was no history to skip.
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "readable at the start" : "first readable after the start");
        QFile::remove(Paths::messagesDatabase());
        reports.lines.clear();
        // Creates the database with its tables but no rows, and closes it again at once.
        const auto create = [] { const ChatDatabase created(Paths::messagesDatabase()); };
        if (atStart)
            create();
        makeWatcher();
        watcher->start();
        if (!atStart) {
            create();
            // This poll reads a database with no messages, which puts the mark at 0. Without it
            // the row below would be there at the first read and count as history.
            touchAndPoll();
        }
        // Passing false opens the database without creating the usual tables, which are already
        // there.
        ChatDatabase db(Paths::messagesDatabase(), false);
        db.exec("INSERT INTO handle (id) VALUES ('+15550100');"
                "INSERT INTO message (ROWID, text, handle_id) VALUES (1, 'hello', 1);");
        touchAndPoll();
        EXPECT_EQ(reports.lines, QStringList {"vip Mia Stone|hello|+15550100|-|-|1"});
        // Ends this round's watcher before the next round deletes the database under it.
        watcher->stop();
    }
}

TEST_F(MessageWatcherTest, LostPermissionIsReportedOnce)
{
    // Before the watcher's queue starts its thread, which inherits what this thread may override.
    const WithoutFileOverride modesApply;
    // Root may read a file whatever its mode, so chmod would cause no trouble unless that
    // privilege is switched off for this thread.
    if (::geteuid() == 0 && !modesApply.active())
        GTEST_SKIP() << "permissions do not stop root";
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    makeWatcher();
    watcher->start();
    db.addMessage(1, "first", mia);
    touchAndPoll();
    // Permission is checked when a file is opened, so mode 0 shows up at the watcher's next
    // attempt to open the database. Two polls fail before the mode is restored, and one "trouble"
    // is expected.
    ASSERT_EQ(::chmod(qPrintable(db.path()), 0), 0);
    touchAndPoll();
    touchAndPoll();
    ASSERT_EQ(::chmod(qPrintable(db.path()), 0600), 0);
    db.addMessage(2, "second", mia);
    touchAndPoll();
    EXPECT_EQ(reports.lines,
        (QStringList {"vip Mia Stone|first|+15550100|-|-|1", "trouble", "recovered",
            "vip Mia Stone|second|+15550100|-|-|2"}));
}

TEST_F(MessageWatcherTest, SelfEchoPhotosAndAnOlderSchema)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 me = db.addHandle("me@example.org");
    const qint64 mia = db.addHandle("+15550100");
    QDir().mkpath(VIPStore::photosDirectory());
    QFile(VIPStore::photosDirectory() + "/B.jpg").open(QIODevice::WriteOnly);
    db.addMessage(100, "before the start", mia);
    // B.jpg is the one photo on disk, and it belongs to the later Mia Stone entries. Falling back
    // to one of those would put an image in the report where "-" is expected.
    makeWatcher({{"Me", "me@example.org", true, std::nullopt}, {"Mia Stone", "+15550100", false, "A.jpg"},
        {"Mia Stone", "0100", false, "B.jpg"}, {"Mia Stone", "+15550100", false, "B.jpg"}});
    watcher->start();
    // A note to oneself arrives twice, as the sent row 101 and the received row 102 with the same
    // text; one report is wanted, from 101. Row 103 is also sent by the user, but to Mia, so it is
    // no news.
    db.addMessage(101, "note to self", me, {}, std::nullopt, true);
    db.addMessage(102, "note to self", me);
    db.addMessage(103, "to Mia", mia, {}, std::nullopt, true);
    db.addMessage(104, "hello", mia);
    touchAndPoll();
    // The first Mia Stone in the list gives the photo (here one that does not exist).
    EXPECT_EQ(reports.lines,
        (QStringList {
            "vip Me|note to self|me@example.org|-|-|101", "vip Mia Stone|hello|+15550100|-|-|104"}));

    reports.lines.clear();
    QFile::remove(db.path());
    ChatDatabase old(Paths::messagesDatabase(), false);
    // This schema has no chat tables, so the text must be read without its conversation. Its row
    // id, 109, lies above the mark left by row 104, which makes it new even though the file was
    // replaced.
    old.exec("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
             "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, handle_id INTEGER,"
             " is_from_me INTEGER DEFAULT 0, attributedBody BLOB);"
             "INSERT INTO handle VALUES (1, '+15550100');"
             "INSERT INTO message (ROWID, text, handle_id) VALUES (109, 'plain', 1);");
    LogCapture log;
    touchAndPoll();
    EXPECT_EQ(reports.lines, (QStringList {"vip Mia Stone|plain|+15550100|-|-|109"}));
    EXPECT_TRUE(log.lines().contains(
        "Brevane: chat.db conversation columns unavailable (no such table: chat_message_join); group replies "
        "fall back to 1:1"));
}

TEST_F(MessageWatcherTest, SafetyPollsReplacedFilesAndStop)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    db.addMessage(1, "before the start", mia);
    makeWatcher();
    watcher->start();
    db.addMessage(2, "found by the safety poll", mia);
    // No file event is fired for row 2, so the five-minute poll has to find it: nothing at 299
    // seconds, the report at 300.
    scheduler.advance(299);
    settle();
    EXPECT_EQ(reports.lines, QStringList());
    scheduler.advance(1);
    settle();
    EXPECT_EQ(reports.lines.size(), 1);

    // A replaced database gets new watches.
    const int made = files.watchesMade();
    files.fire(Paths::messagesDatabase(), true);
    settle();
    EXPECT_GT(files.watchesMade(), made);

    // Work already queued when the watcher stops delivers nothing.
    db.addMessage(3, "too late", mia);
    files.fire(Paths::messagesDatabase());
    // The poll comes due here, but stop() is called before the queues are settled, so its results
    // must be dropped on the way.
    scheduler.advance(0.5);
    watcher->stop();
    watcher->stop();
    settle();
    // Ten minutes would cover two safety polls if stop() had left that timer running.
    scheduler.advance(600);
    settle();
    EXPECT_EQ(reports.lines.size(), 1);
    EXPECT_EQ(files.watchedPaths(), QStringList());
}

TEST_F(MessageWatcherTest, WithoutAnyWatchTheSafetyPollRunsEveryMinute)
{
    ChatDatabase db(Paths::messagesDatabase());
    const QString folder = QFileInfo(db.path()).path();
    // With all three paths refusing a watch, no event can announce a message, and the safety poll
    // comes after 60 seconds instead of 300.
    files.setUnwatchable({folder, db.path(), db.path() + "-wal"});
    const qint64 mia = db.addHandle("+15550100");
    db.addMessage(1, "before the start", mia);
    makeWatcher();
    watcher->start();
    db.addMessage(2, "hi", mia);
    scheduler.advance(59);
    settle();
    EXPECT_EQ(reports.lines.size(), 0);
    scheduler.advance(1);
    settle();
    EXPECT_EQ(reports.lines.size(), 1);
}

// Most machines have no Messages database: the minute's poll then only looks at its path (each poll
// that reaches the queue first asks again for the watches it lacks), and still finds a database
// that appears later.
TEST_F(MessageWatcherTest, WithoutADatabaseThePollQueuesNothingUntilOneAppears)
{
    const QString path = Paths::messagesDatabase();
    const QString folder = QFileInfo(path).path();
    ASSERT_FALSE(QFileInfo::exists(folder));
    files.setUnwatchable({folder, path, path + "-wal"});
    makeWatcher({{"Mia Stone", "+15550100", false, std::nullopt}});
    watcher->start();
    settle();
    // Taken after the start has settled, so its own requests for watches are in the count and a
    // later rise means that a poll reached the queue.
    const int asked = files.watchesAsked();
    // Three minutes hold three polls, none of which may ask for a watch.
    scheduler.advance(180);
    settle();
    EXPECT_EQ(files.watchesAsked(), asked) << "a poll went to the queue without a database";

    ChatDatabase db(path);
    const qint64 mia = db.addHandle("+15550100");
    db.addMessage(1, "history", mia);
    // Watches work from here on, so the next minute's poll can set them up and the event fired by
    // touchAndPoll() reaches the watcher.
    files.setUnwatchable({});
    scheduler.advance(60);
    settle();
    EXPECT_GT(files.watchesAsked(), asked);
    EXPECT_EQ(reports.lines, QStringList()) << "what was there when it appeared is history";
    db.addMessage(2, "hi", mia);
    touchAndPoll();
    EXPECT_EQ(reports.lines, QStringList {"vip Mia Stone|hi|+15550100|-|-|2"});
}

TEST_F(MessageWatcherTest, RealFileEventsBringATextWithinHalfASecondOfItsCommit)
{
    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    std::unique_ptr<FileEvents> inotify = makeInotifyFileEvents();
    db.addMessage(1, "before the start", mia);
    makeWatcher({{"Mia Stone", "+15550100", false, std::nullopt}}, inotify.get());
    watcher->start();
    db.addMessage(2, "hi", mia);
    // Inotify events arrive in real time, so the clock may move only after the burst's poll is
    // pending; advanced too early, it would leave that poll still waiting.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 2; }))
        << "safety poll and the burst's poll";
    scheduler.advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return reports.lines.size() == 1; }));
    EXPECT_EQ(reports.lines[0], "vip Mia Stone|hi|+15550100|-|-|2");
    // The inotify object is local and would be destroyed before the fixture's watcher, which
    // points to it, so the watcher has to go first.
    watcher.reset();
}

} // namespace
} // namespace brevane
