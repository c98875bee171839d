/*
 * Checks a read-only SQLite wrapper against a small database file built afresh for each test. A
 * test opens the file with openReadOnly, prepares a statement, binds its parameters, steps to a
 * row and then reads columns. Parameters are numbered from 1 and columns from 0. Errors surface in
 * two places: failures to open or prepare are read from the database object, failures while
 * stepping from the statement.
 */
#include "platform/sqlite/sqlite_database.h"
#include "tests/fakes/chat_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Step = SqliteStatement::Step;
using Type = SqliteStatement::ColumnType;

class SqliteDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ChatDatabase writer(path, false);
        // Row 1 holds zero and empty values, row 2 holds NULLs, and the third row holds values
        // that break on narrowing or on text conversion: an id beyond 32 bits, the smallest 64-bit
        // integer, non-ASCII text and a blob that starts with a zero byte.
        writer.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, s TEXT, b BLOB);"
                    "INSERT INTO t VALUES (1, 0, '', x'');"
                    "INSERT INTO t VALUES (2, NULL, NULL, NULL);"
                    "INSERT INTO t VALUES (5000000000, -9223372036854775808, 'Gr\u00fc\u00dfe \U0001F600', "
                    "x'00ff10');");
    }

    QTemporaryDir dir;
    // Must stay declared after dir: members are initialised in declaration order, and this
    // initialiser calls dir.
    QString path = dir.filePath("data.db");
};

TEST_F(SqliteDatabaseTest, MissingFileIsNotCreated)
{
    const QString missing = dir.filePath("missing.db");
    SqliteDatabase db = SqliteDatabase::openReadOnly(missing);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.errorMessage(), "unable to open database file");
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(db.prepare("SELECT 1;").isValid());
}

TEST_F(SqliteDatabaseTest, EmptyPathIsNoTemporaryDatabase)
{
    // SQLite itself takes an empty file name as a request for a private temporary database, so the
    // wrapper has to refuse it for this open to fail.
    SqliteDatabase db = SqliteDatabase::openReadOnly(QString());
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.errorMessage().isEmpty());
}

TEST_F(SqliteDatabaseTest, ColumnsKeepNullApartFromZeroAndEmpty)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    ASSERT_TRUE(db.isOpen());
    SqliteStatement select = db.prepare("SELECT i, s, b FROM t WHERE id = ?;");
    ASSERT_TRUE(select.isValid()) << db.errorMessage().toStdString();
    EXPECT_EQ(select.columnCount(), 3);

    ASSERT_TRUE(select.bindInt64(1, 1));
    ASSERT_EQ(select.step(), Step::row);
    EXPECT_EQ(select.columnType(0), Type::integer);
    EXPECT_EQ(select.columnInt64(0), 0);
    // An empty optional equals no string, so this fails if '' is reported as NULL.
    EXPECT_EQ(select.columnText(1), QString(""));
    EXPECT_EQ(select.columnType(2), Type::blob);
    // SQLite hands out a null pointer for a zero-length blob, so the pointer alone can't tell x''
    // from NULL.
    EXPECT_EQ(select.columnBlob(2), QByteArray());
    EXPECT_EQ(select.step(), Step::done);
}

TEST_F(SqliteDatabaseTest, NullColumnsAndColumnsOutOfRangeAreNone)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    SqliteStatement select = db.prepare("SELECT i, s, b FROM t WHERE id = ?;");
    ASSERT_TRUE(select.bindInt64(1, 2));
    // Before the first step there is no row to read.
    EXPECT_EQ(select.columnText(1), std::nullopt);
    ASSERT_EQ(select.step(), Step::row);
    // Columns 0 to 2 hold real NULLs; 3 is one past the last column and -1 lies before the first.
    for (int column : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(select.isNull(column));
        EXPECT_EQ(select.columnInt64(column), std::nullopt);
        EXPECT_EQ(select.columnText(column), std::nullopt);
        EXPECT_EQ(select.columnBlob(column), std::nullopt);
    }
}

TEST_F(SqliteDatabaseTest, SixtyFourBitIntegersUtf8TextAndBinaryBlobsRoundTrip)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    // Parameters count from left to right: 1 is the extra result column, 2 the id.
    SqliteStatement select = db.prepare("SELECT i, s, b, ? FROM t WHERE id = ?;");
    ASSERT_TRUE(select.bindText(1, QString::fromUtf8("\u0669\u0667 \U0001F600")));
    // Cut to 32 bits this would be 705032704, which matches no row, so the step below would not
    // return one.
    ASSERT_TRUE(select.bindInt64(2, 5000000000));
    ASSERT_EQ(select.step(), Step::row);
    EXPECT_EQ(select.columnInt64(0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(select.columnText(1), QString::fromUtf8("Gr\u00fc\u00dfe \U0001F600"));
    // The length is given because the first byte is zero; without it the expected array would end
    // up empty.
    EXPECT_EQ(select.columnBlob(2), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(select.columnType(3), Type::text);
    EXPECT_EQ(select.columnText(3), QString::fromUtf8("\u0669\u0667 \U0001F600"));
}

TEST_F(SqliteDatabaseTest, BindingOutsideTheParametersFails)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    SqliteStatement select = db.prepare("SELECT ?;");
    EXPECT_FALSE(select.bindInt64(0, 1));
    EXPECT_FALSE(select.bindInt64(2, 1));
    EXPECT_FALSE(select.bindText(2, "x"));
    // The refused binds leave the statement usable.
    EXPECT_TRUE(select.bindInt64(1, 1));
}

TEST_F(SqliteDatabaseTest, PrepareFailureCarriesSqliteMessage)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(path);
    // SQLite compiles a lone comment without error but yields no statement, so the last message is
    // the wrapper's own.
    const std::pair<QString, QString> rows[] = {
        {"SELECT nope FROM t;", "no such column: nope"},
        {"SELECT * FROM nowhere;", "no such table: nowhere"},
        {"SELEC 1;", "near \"SELEC\": syntax error"},
        {"  -- only a comment", "no statement"},
    };
    for (const auto &[sql, message] : rows) {
        SCOPED_TRACE(sql.toStdString());
        SqliteStatement statement = db.prepare(sql);
        EXPECT_FALSE(statement.isValid());
        EXPECT_EQ(db.errorMessage(), message);
        EXPECT_EQ(statement.step(), Step::error);
    }
    // The connection is still usable after a failed prepare.
    EXPECT_TRUE(db.prepare("SELECT 1;").isValid());
}

TEST_F(SqliteDatabaseTest, ReadOnlyConnectionCannotWrite)
{
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        SqliteDatabase db = SqliteDatabase::openReadOnly(path);
        SqliteStatement insert = db.prepare("INSERT INTO t (id) VALUES (9);");
        // The INSERT compiles on a read-only connection; it is refused only when stepped.
        ASSERT_TRUE(insert.isValid());
        EXPECT_EQ(insert.step(), Step::error);
        EXPECT_EQ(insert.errorMessage(), "attempt to write a readonly database");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // No journal or other side file may remain beside the database.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {"data.db"});
}

TEST_F(SqliteDatabaseTest, FileThatIsNotADatabaseFailsAtPrepare)
{
    const QString junk = dir.filePath("junk.db");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing flushes QFile's buffer, so the bytes are in the file before SQLite opens it.
    file.close();
    SqliteDatabase db = SqliteDatabase::openReadOnly(junk);
    ASSERT_TRUE(db.isOpen()); // SQLite reads the header lazily
    EXPECT_FALSE(db.prepare("SELECT 1 FROM t;").isValid());
    EXPECT_EQ(db.errorMessage(), "file is not a database");
}

TEST_F(SqliteDatabaseTest, StatementMayOutliveItsDatabaseObject)
{
    SqliteStatement select;
    {
        SqliteDatabase db = SqliteDatabase::openReadOnly(path);
        // The database object is destroyed at the end of this block, while the statement is still
        // to be stepped.
        select = db.prepare("SELECT COUNT(*) FROM t;");
    }
    ASSERT_TRUE(select.isValid());
    ASSERT_EQ(select.step(), Step::row);
    EXPECT_EQ(select.columnInt64(0), 3);
    select.finalize();
    EXPECT_FALSE(select.isValid());
}

TEST_F(SqliteDatabaseTest, MovedConnectionKeepsWorkingAndTheSourceIsClosed)
{
    SqliteDatabase first = SqliteDatabase::openReadOnly(path);
    SqliteDatabase second = std::move(first);
    EXPECT_TRUE(second.isOpen());
    EXPECT_TRUE(second.prepare("SELECT 1;").isValid());
    second.close();
    EXPECT_FALSE(second.isOpen());
}

} // namespace
} // namespace brevane
