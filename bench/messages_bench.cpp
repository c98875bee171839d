// ./dev bench messages: what the two database watchers cost, measured in a temporary home.
//  1. seed and poll of the Messages watcher on a chat.db of 1,000 and of 1,000,000 messages: the
//     seed (start), and one poll that finds 10 new rows (the file event's debounce run by hand);
//  2. commit-to-card: a VIP text committed to the database until its callback runs on the main
//     thread, with real inotify events and the real half-second debounce;
//  3. the first scan of a notification database of 10,000 records (the baseline that is never
//     surfaced);
//  4. wake-ups at rest: both watchers started on real file events and timers, then the context
//     switches of every thread of the process over 60 s (or the seconds given as the argument).

#include "app/messages/message_watcher.h"
#include "app/messages/notification_mirror_watcher.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_file_events.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/notification_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

QTextStream out(stdout);

constexpr char kVipHandle[] = "+15550100";

void sql(sqlite3 *db, const char *statement)
{
    char *error = nullptr;
    if (sqlite3_exec(db, statement, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("bench: %s: %s", statement, error);
}

// Appends `count` one-to-one texts from ordinary senders (handles 2 to 51) to the database, in one
// transaction, with their chat joins.
void appendMessages(const QString &path, qint64 count, qint64 firstRow)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        qFatal("bench: cannot open %s", qPrintable(path));
    sql(db, "BEGIN");
    sqlite3_stmt *message = nullptr;
    sqlite3_stmt *join = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO message (ROWID, text, handle_id, date) VALUES (?, ?, ?, ?)", -1, &message, nullptr);
    sqlite3_prepare_v2(
        db, "INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, ?)", -1, &join, nullptr);
    for (qint64 row = firstRow; row < firstRow + count; ++row) {
        const QByteArray text = "see you at " + QByteArray::number(row % 24) + " o'clock";
        sqlite3_bind_int64(message, 1, row);
        sqlite3_bind_text(message, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(message, 3, 2 + row % 50);
        sqlite3_bind_int64(message, 4, row * 1000000000LL);
        if (sqlite3_step(message) != SQLITE_DONE)
            qFatal("bench: insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(message);
        sqlite3_bind_int64(join, 1, 1 + row % 50);
        sqlite3_bind_int64(join, 2, row);
        if (sqlite3_step(join) != SQLITE_DONE)
            qFatal("bench: join: %s", sqlite3_errmsg(db));
        sqlite3_reset(join);
    }
    sqlite3_finalize(message);
    sqlite3_finalize(join);
    sql(db, "COMMIT");
    sqlite3_close(db);
}

// A chat.db in the documented schema with its indexes, one VIP handle (row 1), 50 other senders
// with a chat each, and `messages` texts.
ChatDatabase makeChatDatabase(qint64 messages)
{
    QFile::remove(Paths::messagesDatabase());
    ChatDatabase db(Paths::messagesDatabase());
    QString setup = u"BEGIN;INSERT INTO handle (id) VALUES ('%1');"_s.arg(QLatin1StringView(kVipHandle));
    for (int sender = 0; sender < 50; ++sender) {
        setup += u"INSERT INTO handle (id) VALUES ('+1555020%1');"_s.arg(sender, 2, 10, QLatin1Char('0'));
        setup += u"INSERT INTO chat (guid) VALUES ('iMessage;-;chat%1');"_s.arg(sender);
    }
    db.exec(setup + u"COMMIT;"_s);
    appendMessages(db.path(), messages, 1);
    return db;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

MessageWatcher::Callbacks countingCallbacks(int &vipTexts)
{
    return {.onNew = [&vipTexts](auto &, auto &, auto &, auto &, auto &, qint64) { ++vipTexts; },
        .onOTP = [](auto &, auto &) {},
        .onUrgent = [](auto &, auto &) {},
        .onTrouble = [] {},
        .onRecovered = [] {}};
}

void seedAndPoll(qint64 size)
{
    QElapsedTimer timer;
    timer.start();
    const ChatDatabase db = makeChatDatabase(size);
    const double written = double(timer.nsecsElapsed()) / 1e6;

    ManualScheduler scheduler;
    FakeFileEvents files;
    int vipTexts = 0;
    MessageWatcher watcher(Paths::messagesDatabase(), {{u"Mia Stone"_s, QString::fromLatin1(kVipHandle)}},
        countingCallbacks(vipTexts), &files, scheduler,
        std::make_unique<SerialQueue>(u"com.brevane.watcher"_s));
    timer.restart();
    watcher.start();
    const double seed = double(timer.nsecsElapsed()) / 1e6;

    constexpr int kRounds = 30;
    std::vector<double> polls;
    qint64 next = size + 1;
    for (int round = 0; round < kRounds; ++round) {
        // 9 ordinary texts and one from the VIP.
        appendMessages(db.path(), 9, next);
        next += 9;
        db.exec(u"INSERT INTO message (ROWID, text, handle_id) VALUES (%1, 'hello', 1);"_s.arg(next++));
        files.fire(Paths::messagesDatabase());
        watcher.waitForPolls();
        drainMainQueue();
        // From the end of the debounce to the end of the poll it starts.
        timer.restart();
        scheduler.advance(0.5);
        watcher.waitForPolls();
        polls.push_back(double(timer.nsecsElapsed()) / 1e6);
        drainMainQueue();
    }
    watcher.stop();
    out << u"chat.db of %1 messages (written in %2 ms): seed %3 ms; poll of 10 new rows: median %4 ms, "
           "worst %5 ms over %6 polls; VIP texts reported %7 of %6\n"_s.arg(size)
               .arg(written, 0, 'f', 0)
               .arg(seed, 0, 'f', 3)
               .arg(median(polls), 0, 'f', 3)
               .arg(*std::max_element(polls.begin(), polls.end()), 0, 'f', 3)
               .arg(kRounds)
               .arg(vipTexts);
    out.flush();
}

void commitToCard()
{
    const ChatDatabase db = makeChatDatabase(1000);
    std::unique_ptr<FileEvents> files = makeInotifyFileEvents();
    QElapsedTimer sinceCommit;
    std::vector<double> latencies;
    int vipTexts = 0;
    MessageWatcher::Callbacks callbacks = countingCallbacks(vipTexts);
    callbacks.onNew = [&](auto &, auto &, auto &, auto &, auto &, qint64) {
        ++vipTexts;
        latencies.push_back(double(sinceCommit.nsecsElapsed()) / 1e6);
    };
    MessageWatcher watcher(Paths::messagesDatabase(), {{u"Mia Stone"_s, QString::fromLatin1(kVipHandle)}},
        std::move(callbacks), files.get(), systemScheduler(),
        std::make_unique<SerialQueue>(u"com.brevane.watcher"_s));
    watcher.start();
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const size_t before = latencies.size();
        db.exec(u"INSERT INTO message (ROWID, text, handle_id) VALUES (%1, 'are you there?', 1);"_s.arg(
            100000 + round));
        sinceCommit.start();
        if (!waitUntil([&] { return latencies.size() > before; }, 5000))
            out << "commit-to-card: no card within 5 s\n";
        // Apart, so that each commit is a burst of its own.
        (void)waitUntil([] { return false; }, 700);
    }
    watcher.stop();
    out << u"commit-to-card (real file events, the watcher's 0.5 s debounce included): median %1 ms, worst "
           u"%2 "
           "ms over %3 texts\n"_s.arg(median(latencies), 0, 'f', 1)
               .arg(latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()), 0, 'f', 1)
               .arg(latencies.size());
    out.flush();
}

void makeNotificationDatabase(int records)
{
    const QString folder = Paths::notificationDatabaseDirectory();
    QDir(folder).removeRecursively();
    const NotificationDatabase db(folder + u"/db"_s);
    QString batch = u"BEGIN;INSERT INTO app (app_id, identifier) VALUES (1, 'com.tinyspeck.slackmacgap');"_s;
    for (int record = 1; record <= records; ++record) {
        const QByteArray data =
            NotificationDatabase::binaryPlist(NotificationDatabase::record(u"com.tinyspeck.slackmacgap"_s,
                u"Sender %1"_s.arg(record % 300), u"message number %1"_s.arg(record)));
        batch +=
            u"INSERT INTO record (rec_id, app_id, data, delivered_date, presented) VALUES (%1, 1, X'%2', %3, 1);"_s
                .arg(record)
                .arg(QString::fromLatin1(data.toHex()))
                .arg(700000000.0 + record, 0, 'f', 1);
    }
    db.exec(batch + u"COMMIT;"_s);
}

void notificationBaseline()
{
    constexpr int kRecords = 10000;
    makeNotificationDatabase(kRecords);
    ManualScheduler scheduler;
    FakeFileEvents files;
    int surfaced = 0;
    NotificationMirrorWatcher mirror(
        {u"Sender 7"_s}, [&](auto &, auto &) { ++surfaced; }, [](auto &) {}, &files, nullptr, scheduler,
        std::make_unique<SerialQueue>(u"com.brevane.notificationmirror"_s),
        Paths::notificationDatabaseDirectory());
    QElapsedTimer timer;
    timer.start();
    mirror.start();
    mirror.waitForScans();
    const double scan = double(timer.nsecsElapsed()) / 1e6;
    drainMainQueue();
    mirror.stop();
    out << u"notification database of %1 records: first scan (baseline) %2 ms, %3 surfaced\n"_s.arg(kRecords)
               .arg(scan, 0, 'f', 1)
               .arg(surfaced);
    out.flush();
}

// Voluntary and involuntary context switches of every thread of this process.
qint64 contextSwitches()
{
    qint64 total = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

void atRest(int seconds)
{
    (void)makeChatDatabase(1000);
    makeNotificationDatabase(100);
    std::unique_ptr<FileEvents> files = makeInotifyFileEvents();
    int vipTexts = 0;
    MessageWatcher watcher(Paths::messagesDatabase(), {{u"Mia Stone"_s, QString::fromLatin1(kVipHandle)}},
        countingCallbacks(vipTexts), files.get(), systemScheduler(),
        std::make_unique<SerialQueue>(u"com.brevane.watcher"_s));
    NotificationMirrorWatcher mirror(
        {u"Sender 7"_s}, [](auto &, auto &) {}, [](auto &) {}, files.get(), nullptr, systemScheduler(),
        std::make_unique<SerialQueue>(u"com.brevane.notificationmirror"_s),
        Paths::notificationDatabaseDirectory());
    watcher.start();
    mirror.start();
    // Let the start-up work (first scans, idle queue threads ending) finish before counting.
    QEventLoop settling;
    QTimer::singleShot(12000, &settling, &QEventLoop::quit);
    settling.exec();
    // A plain event loop: the tests' waits tick every 2 ms and would be all that is counted.
    QEventLoop rest;
    QTimer::singleShot(seconds * 1000, &rest, &QEventLoop::quit);
    const qint64 before = contextSwitches();
    rest.exec();
    const qint64 after = contextSwitches();
    mirror.stop();
    watcher.stop();
    out << u"at rest with both watchers for %1 s: %2 context switches in the whole process\n"_s.arg(seconds)
               .arg(after - before);
    out.flush();
}

} // namespace
} // namespace brevane

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // The watchers' own lines would bury the figures.
    qputenv("QT_LOGGING_RULES", "*.info=false");
    QCoreApplication app(argc, argv);
    const int restSeconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    brevane::seedAndPoll(1000);
    brevane::seedAndPoll(1000000);
    brevane::commitToCard();
    brevane::notificationBaseline();
    brevane::atRest(restSeconds);
    return 0;
}
