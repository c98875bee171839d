/*
 * Checks sendTimeChatTarget, the static lookup that turns a message's ROWID into the group chat a
 * reply goes to, or into nothing for a one-to-one message. The tests build a database in a
 * temporary home, call the lookup without creating a watcher, and compare both its result and its
 * log lines. An unknown row gives nothing silently, while a missing database or a schema that does
 * not fit gives nothing and says why. The last test requires that reading changes neither the
 * database nor its folder.
 */
#include "app/messages/message_watcher.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

const QString kUnreadable =
    QStringLiteral("Brevane reply: chat.db unreadable at send time; using what the card carried");

class SendTimeChatTargetTest : public ::testing::Test
{
protected:
    // Called by the tests that want the usual tables; the others need the path empty or fill it
    // with a schema of their own.
    void makeDatabase() { db = std::make_unique<ChatDatabase>(Paths::messagesDatabase()); }

    TempHome home;
    LogCapture log;
    std::unique_ptr<ChatDatabase> db;
};

TEST_F(SendTimeChatTargetTest, ChoosesTheChatOfTheMessage)
{
    makeDatabase();
    const qint64 sender = db->addHandle("+15550100");
    const qint64 pair = db->addChat("iMessage;-;chat100", 2);
    const qint64 plusGroup = db->addChat("iMessage;+;chat4711", 1);
    const qint64 oneToOne = db->addChat("iMessage;-;+15550100", 1);
    const qint64 blankGuid = db->addChat("", 3);
    // Chat ids follow the order of creation, and the cases with two chats rely on it: both newer
    // chats must be added after this one.
    const qint64 older = db->addChat("iMessage;+;old", 4);
    const qint64 newer = db->addChat("SMS;-;newer", 3);
    const qint64 newerOneToOne = db->addChat("SMS;-;+15550111", 1);

    struct Row
    {
        const char *name;
        qint64 rowID;
        QList<qint64> chats;
        std::optional<QString> roomName;
        std::optional<QString> expected;
    };
    // The chat is tried first and the room name second. Row 4 has one participant and no ;+; guid,
    // so "  Family \n" is trimmed and becomes "any;+;Family". Row 6 has three participants but an
    // empty guid, so its room name is used. In row 8 the higher chat id has one participant, and
    // the older group of four is not consulted.
    const Row rows[] = {
        {"two or more participants make a group", 1, {pair}, std::nullopt, "iMessage;-;chat100"},
        {"a ;+; guid is a group even with one participant", 2, {plusGroup}, std::nullopt,
            "iMessage;+;chat4711"},
        {"one-to-one without a room name", 3, {oneToOne}, std::nullopt, std::nullopt},
        {"one-to-one with a room name", 4, {oneToOne}, "  Family \n", "any;+;Family"},
        {"a blank room name is none", 5, {oneToOne}, " \t", std::nullopt},
        {"an empty guid falls to the room name", 6, {blankGuid}, "Team", "any;+;Team"},
        {"in two chats the highest chat id counts", 7, {older, newer}, std::nullopt, "SMS;-;newer"},
        {"also for the participant count", 8, {older, newerOneToOne}, std::nullopt, std::nullopt},
        {"in no chat at all", 9, {}, std::nullopt, std::nullopt},
        {"in no chat, with a room name", 10, {}, "Book club", "any;+;Book club"},
        {"a row id beyond 32 bits", 5000000000, {plusGroup}, std::nullopt, "iMessage;+;chat4711"},
    };
    // All messages are stored before the first lookup, so the query has to find the right one
    // among them. Cut to 32 bits, 5000000000 would become 705032704, which is no row here.
    for (const Row &row : rows)
        db->addMessage(row.rowID, "hi", sender, row.chats, row.roomName);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageWatcher::sendTimeChatTarget(row.rowID), row.expected);
    }
    EXPECT_EQ(log.lines(), QStringList());
}

TEST_F(SendTimeChatTargetTest, UnknownRowIsNoneWithoutALogLine)
{
    makeDatabase();
    db->addMessage(1, "hi", db->addHandle("a@example.org"), {db->addChat("iMessage;+;chat1", 3)});
    // An id past the last row and a negative one are ordinary lookups that find nothing, not
    // errors, so the log stays empty.
    EXPECT_EQ(MessageWatcher::sendTimeChatTarget(2), std::nullopt);
    EXPECT_EQ(MessageWatcher::sendTimeChatTarget(-1), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList());
}

TEST_F(SendTimeChatTargetTest, MissingDatabaseIsNoneAndSaysSo)
{
    EXPECT_EQ(MessageWatcher::sendTimeChatTarget(1), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList {kUnreadable});
    // SQLite creates a missing file by default when it opens one, so the lookup has to ask for an
    // existing database.
    EXPECT_FALSE(QFile::exists(Paths::messagesDatabase()));
}

TEST_F(SendTimeChatTargetTest, LookupThatWillNotPrepareNamesSqliteError)
{
    struct Row
    {
        const char *name;
        QString schema;
        QString line;
    };
    // In both schemas the statement fails while it is being prepared, before a row is looked for,
    // so the tables can stay empty. The log line must carry SQLite's own words, which name the
    // missing column or table.
    const Row rows[] = {
        {"message without cache_roomnames",
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"
            "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT);"
            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
            "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);",
            "Brevane reply: send-time lookup would not prepare (no such column: m.cache_roomnames)"},
        {"no chat_handle_join table",
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, cache_roomnames TEXT);"
            "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT);"
            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);",
            "Brevane reply: send-time lookup would not prepare (no such table: chat_handle_join)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The tables of the previous case must be gone, or the next CREATE TABLE would meet them;
        // clearing the log likewise leaves one line per case.
        QFile::remove(Paths::messagesDatabase());
        ChatDatabase(Paths::messagesDatabase(), false).exec(row.schema);
        log.clear();
        EXPECT_EQ(MessageWatcher::sendTimeChatTarget(1), std::nullopt);
        EXPECT_EQ(log.lines(), QStringList {row.line});
    }
}

TEST_F(SendTimeChatTargetTest, ReadingLeavesTheDatabaseAndItsFolderAsTheyWere)
{
    makeDatabase();
    db->addMessage(7, "hi", db->addHandle("a@example.org"), {db->addChat("iMessage;+;chat7", 2)});
    const QString path = Paths::messagesDatabase();
    const auto fingerprint = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = fingerprint();
    const QDateTime modified = QFileInfo(path).lastModified();
    const QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // A journal left by the writing connection would blur the comparison at the end, so the folder
    // must hold just the database at this point.
    ASSERT_EQ(files, QStringList {"chat.db"});

    // Runs the lookup once with a row it finds and once with one it does not, so both ways out
    // come before the comparison.
    ASSERT_EQ(MessageWatcher::sendTimeChatTarget(7), QString("iMessage;+;chat7"));
    ASSERT_EQ(MessageWatcher::sendTimeChatTarget(8), std::nullopt);

    // The hash shows changed content, and the modification time also shows a write that put the
    // same bytes back.
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    // No -journal, -wal or -shm file left (or made) next to it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), files);
}

} // namespace
} // namespace brevane
