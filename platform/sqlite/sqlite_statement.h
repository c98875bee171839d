#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

struct sqlite3_stmt;

namespace brevane {

// One compiled statement of an SqliteDatabase, finalized when it goes out of
// scope. Parameter and column indexes are as SQLite counts them: parameters
// from 1, columns from 0. Column accessors give none for SQL NULL, so that a
// NULL is never mistaken for 0 or an empty text. Same thread as its database.
class SqliteStatement
{
public:
    enum class Step {
        row, // a row is ready for the column accessors
        done, // no (further) row
        error, // see errorMessage()
    };

    // What a column of the current row holds.
    enum class ColumnType {
        integer,
        real,
        text,
        blob,
        null,
    };

    // An invalid statement: every bind fails and step() gives `error`.
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Takes ownership of a statement SQLite compiled.
    explicit SqliteStatement(sqlite3_stmt *statement);

    [[nodiscard]] bool isValid() const { return m_statement != nullptr; }

    // True when the value is bound; false for an invalid statement or an index out of range.
    [[nodiscard]] bool bindInt64(int index, qint64 value);
    [[nodiscard]] bool bindText(int index, const QString &value);

    [[nodiscard]] Step step();

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] ColumnType columnType(int column) const;
    [[nodiscard]] bool isNull(int column) const { return columnType(column) == ColumnType::null; }
    // SQLite's conversions apply to a value of another type (a text "12" reads as 12).
    [[nodiscard]] std::optional<qint64> columnInt64(int column) const;
    // Decoded as UTF-8.
    [[nodiscard]] std::optional<QString> columnText(int column) const;
    [[nodiscard]] std::optional<QByteArray> columnBlob(int column) const;
    // The value's bytes as stored (text as UTF-8), not copied: valid until the next step, reset or
    // finalize. None for NULL. For reading a bounded part of a value that may be huge.
    [[nodiscard]] std::optional<QByteArrayView> columnBytes(int column) const;

    // SQLite's message for the connection's last error.
    [[nodiscard]] QString errorMessage() const;

    // Finalizes now rather than at destruction; the statement is invalid afterwards.
    void finalize();

private:
    [[nodiscard]] bool hasColumn(int column) const;

    sqlite3_stmt *m_statement = nullptr;
};

} // namespace brevane
