/*
 * Owns one compiled SQLite statement and turns SQLite's C calls into typed results. A caller binds
 * values, calls step() until it stops giving rows, and reads columns in between. Every value
 * accessor asks columnType() first, which in turn asks hasColumn(), so an invalid statement, a bad
 * index or a missing current row all read as NULL. Moving hands the handle over and leaves the
 * source invalid.
 */
#include "platform/sqlite/sqlite_statement.h"

#include <limits>
#include <sqlite3.h>
#include <utility>

namespace brevane {

SqliteStatement::SqliteStatement(sqlite3_stmt *statement)
    : m_statement(statement)
{ }

SqliteStatement::~SqliteStatement()
{
    finalize();
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{ }

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        finalize();
        // The source is left null, so its destructor has nothing to finalize.
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

bool SqliteStatement::bindInt64(int index, qint64 value)
{
    return m_statement && sqlite3_bind_int64(m_statement, index, sqlite3_int64(value)) == SQLITE_OK;
}

bool SqliteStatement::bindText(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // Checked before the cast below: a size above the int range could turn negative, which SQLite
    // takes as "read up to the first zero byte".
    if (!m_statement || utf8.size() > std::numeric_limits<int>::max())
        return false;
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, since utf8 is gone once this returns.
    return sqlite3_bind_text(
               m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::step()
{
    if (!m_statement)
        return Step::error;
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return Step::row;
    case SQLITE_DONE:
        return Step::done;
    default:
        return Step::error;
    }
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

bool SqliteStatement::hasColumn(int column) const
{
    // The data count is 0 unless the last step gave a row, while columnCount() stays the same.
    // With three columns, index 2 passes on a row and fails after `done`.
    return m_statement && column >= 0 && column < sqlite3_data_count(m_statement);
}

SqliteStatement::ColumnType SqliteStatement::columnType(int column) const
{
    if (!hasColumn(column))
        return ColumnType::null;
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_TEXT:
        return ColumnType::text;
    case SQLITE_BLOB:
        return ColumnType::blob;
    default:
        return ColumnType::null;
    }
}

std::optional<qint64> SqliteStatement::columnInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return qint64(sqlite3_column_int64(m_statement, column));
}

std::optional<QString> SqliteStatement::columnText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    // The text call must come before the byte count, because it may convert the value: an integer
    // 12 becomes "12", and the count is then 2.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int bytes = sqlite3_column_bytes(m_statement, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

std::optional<QByteArray> SqliteStatement::columnBlob(int column) const
{
    if (isNull(column))
        return std::nullopt;
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int bytes = sqlite3_column_bytes(m_statement, column);
    // SQLite gives a null pointer for a blob of length zero; that is an empty array here, not
    // nullopt.
    return data ? QByteArray(data, bytes) : QByteArray();
}

std::optional<QByteArrayView> SqliteStatement::columnBytes(int column) const
{
    if (isNull(column))
        return std::nullopt;
    // Text goes through the text call to get UTF-8 even from a database that stores UTF-16.
    const void *data = columnType(column) == ColumnType::text
        ? static_cast<const void *>(sqlite3_column_text(m_statement, column))
        : sqlite3_column_blob(m_statement, column);
    const int bytes = sqlite3_column_bytes(m_statement, column);
    return data ? QByteArrayView(static_cast<const char *>(data), bytes) : QByteArrayView();
}

QString SqliteStatement::errorMessage() const
{
    if (!m_statement)
        return QStringLiteral("statement not prepared");
    // The message belongs to the connection, so a later call on another statement can replace it.
    return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
}

void SqliteStatement::finalize()
{
    // Finalizing null does nothing, so a second call has no effect.
    sqlite3_finalize(std::exchange(m_statement, nullptr));
}

} // namespace brevane
