#pragma once

#include "platform/sqlite/sqlite_statement.h"

#include <QString>
#include <QtGlobal>

struct sqlite3;

namespace brevane {

// One connection to an SQLite file that belongs to another application (the
// Messages and Notification Center databases): opened read-only, used for one
// poll or lookup, closed when it goes out of scope. Not thread-safe; a
// connection is made, used and dropped by one thread.
class SqliteDatabase
{
public:
    // A closed connection; prepare() on it gives an invalid statement.
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Opens `path` with SQLite's read-only flag and no other flag: never
    // creates the file, never writes to it. When the open fails the handle
    // SQLite made is closed at once; isOpen() is false and errorMessage() says why.
    [[nodiscard]] static SqliteDatabase openReadOnly(const QString &path);

    [[nodiscard]] bool isOpen() const { return m_db != nullptr; }

    // SQLite's message for the last failed open or prepare on this connection.
    [[nodiscard]] QString errorMessage() const { return m_error; }

    // Compiles one statement. On failure the statement is invalid and
    // errorMessage() holds SQLite's message (for instance "no such column: x").
    [[nodiscard]] SqliteStatement prepare(const QString &sql);

    // Closes now rather than at destruction. Statements still alive keep
    // working until they are finalized; the connection goes with the last one.
    void close();

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

} // namespace brevane
