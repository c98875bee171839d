#include "platform/sqlite/sqlite_database.h"

#include <QFile>

#include <sqlite3.h>
#include <utility>

namespace brevane {

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_error(std::move(other.m_error))
{ }

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

SqliteDatabase SqliteDatabase::openReadOnly(const QString &path)
{
    SqliteDatabase database;
    // SQLite takes an empty name for a private temporary database, which would
    // answer every query with "no such table" instead of failing the open.
    if (path.isEmpty()) {
        database.m_error = QStringLiteral("no database path");
        return database;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle SQLite could not even allocate one; its code still has a text.
        database.m_error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return database;
    }
    database.m_db = db;
    return database;
}

SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    if (!m_db) {
        m_error = QStringLiteral("database not open");
        return {};
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &statement, nullptr);
    if (rc != SQLITE_OK || !statement) {
        // A text of only comments or white space compiles to no statement at all.
        m_error = rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no statement");
        sqlite3_finalize(statement);
        return {};
    }
    return SqliteStatement(statement);
}

void SqliteDatabase::close()
{
    // close_v2: a statement that outlives this object keeps the connection
    // alive until it is finalized, instead of the close failing with BUSY.
    sqlite3_close_v2(std::exchange(m_db, nullptr));
}

} // namespace brevane
