/*
 * Builds a small SQLite message database for tests, with handles, chats, messages and the tables
 * joining them. Every helper goes through run(), which opens the file, runs the SQL and closes it
 * again, so no connection or open transaction remains between calls. Any failure ends the test
 * program through qFatal().
 */
#include "tests/fakes/chat_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <utility>

namespace brevane {
namespace {

// Makes an SQL literal: no value becomes NULL, an empty string stays '', and quotes are doubled,
// so that it's becomes 'it''s'.
QString quoted(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("NULL");
    QString escaped = *text;
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

// Opens read-write (creating the file), runs `sql`, and gives the last inserted row id.
qint64 run(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        qFatal("ChatDatabase: cannot open %s: %s", qPrintable(path), db ? sqlite3_errmsg(db) : "no memory");
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("ChatDatabase: %s failed: %s", qPrintable(sql), error);
    // The id belongs to the connection, so it is read before closing. Since each call has a new
    // connection, SQL that inserts nothing gives 0.
    const qint64 rowID = sqlite3_last_insert_rowid(db);
    sqlite3_close(db);
    return rowID;
}

} // namespace

ChatDatabase::ChatDatabase(QString path, bool schema)
    : m_path(std::move(path))
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        qFatal("ChatDatabase: cannot create the folder of %s", qPrintable(m_path));
    if (!schema) {
        // SQLite writes nothing to a new file until something changes; setting the version makes
        // it a valid database without tables.
        exec(QStringLiteral("PRAGMA user_version = 1;"));
        return;
    }
    // The tables must not exist yet: a path that already holds them ends in qFatal().
    exec(QStringLiteral(
        "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL);"
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT,"
        " handle_id INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, attributedBody BLOB,"
        " cache_roomnames TEXT, date INTEGER DEFAULT 0);"
        "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL,"
        " style INTEGER DEFAULT 45);"
        "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER,"
        " PRIMARY KEY (chat_id, message_id));"
        "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER,"
        " UNIQUE (chat_id, handle_id));"
        // The indexes a real database has on what the queries join and filter on.
        "CREATE INDEX message_idx_handle ON message(handle_id);"
        "CREATE INDEX message_idx_date ON message(date);"
        "CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);"
        "CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);"));
}

void ChatDatabase::exec(const QString &sql) const
{
    run(m_path, sql);
}

qint64 ChatDatabase::insert(const QString &sql) const
{
    return run(m_path, sql);
}

qint64 ChatDatabase::addHandle(const QString &id) const
{
    return insert(QStringLiteral("INSERT INTO handle (id) VALUES (%1);").arg(quoted(id)));
}

// Adds the chat first, as its row id goes into the participants' names and keeps them distinct
// between chats: chat 3 gets participant-3-0, participant-3-1 and so on.
qint64 ChatDatabase::addChat(const QString &guid, int participants) const
{
    const qint64 chat = insert(QStringLiteral("INSERT INTO chat (guid) VALUES (%1);").arg(quoted(guid)));
    for (int i = 0; i < participants; ++i) {
        const qint64 handle = addHandle(QStringLiteral("participant-%1-%2@example.org").arg(chat).arg(i));
        exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (%1, %2);")
                 .arg(chat)
                 .arg(handle));
    }
    return chat;
}

// The caller chooses the row id, and one already in use is fatal. The date keeps its default of 0.
// Handle and chat ids are not checked against their tables.
void ChatDatabase::addMessage(qint64 rowID, const std::optional<QString> &text, qint64 handle,
    const QList<qint64> &chats, const std::optional<QString> &roomName, bool isFromMe) const
{
    // One multi-argument arg(): a "%1" inside a text is not taken for a placeholder.
    exec(QStringLiteral("INSERT INTO message (ROWID, text, handle_id, is_from_me, cache_roomnames)"
                        " VALUES (%1, %2, %3, %4, %5);")
             .arg(QString::number(rowID), quoted(text), QString::number(handle),
                 QString::number(isFromMe ? 1 : 0), quoted(roomName)));
    // An empty list leaves the message in no chat; a chat listed twice breaks the primary key and
    // is fatal.
    for (const qint64 chat : chats) {
        exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (%1, %2);")
                 .arg(chat)
                 .arg(rowID));
    }
}

} // namespace brevane
