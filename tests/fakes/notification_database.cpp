/*
 * Turns Qt values into property lists and stores them, with plain SQL, in a SQLite file. A test
 * usually goes from record() to binaryPlist() or xmlPlist(), and hands the bytes to addRecord().
 * SQL from the constructor, exec() and addRecord() ends in runNotificationSql(), which opens its
 * own connection, so the calls share nothing but the file at m_path. Errors from SQLite there end
 * the process through qFatal instead of being returned.
 */
#include "tests/fakes/notification_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>
#include <plist/plist.h>
#include <sqlite3.h>

namespace brevane {
namespace {

// Without `blob`, `sql` may hold several statements, as the constructor's does. With it, only the
// first statement is compiled, and its single `?` takes the bytes.
void runNotificationSql(const QString &path, const QString &sql, const QByteArray *blob = nullptr)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        qFatal("NotificationDatabase: cannot open %s", qPrintable(path));
    // Waits up to five seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    if (blob) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("NotificationDatabase: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
        sqlite3_bind_blob(statement, 1, blob->constData(), int(blob->size()), SQLITE_TRANSIENT);
        // SQLITE_DONE means the statement ran to its end; one that returns a row would count as a
        // failure here.
        if (sqlite3_step(statement) != SQLITE_DONE)
            qFatal("NotificationDatabase: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
        // sqlite3_close() refuses to close a connection that still has an open statement, so this
        // comes first.
        sqlite3_finalize(statement);
    } else {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("NotificationDatabase: %s failed: %s", qPrintable(sql), error);
    }
    sqlite3_close(db);
}

// Converts recursively. A child belongs to the dict or array it is put into, so the caller frees
// just the root with plist_free().
plist_t toPlist(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
        return dict;
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, toPlist(item));
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    // Other types are stored as their text; an invalid QVariant becomes an empty string.
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

NotificationDatabase::NotificationDatabase(QString path)
    : m_path(std::move(path))
{
    // SQLite creates a missing file but not missing folders.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // There is no IF NOT EXISTS, so a file that already holds these tables ends the process.
    exec(QStringLiteral(
        "CREATE TABLE app (app_id INTEGER PRIMARY KEY, identifier VARCHAR);"
        "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, uuid BLOB, data BLOB,"
        " request_date REAL, request_last_date REAL, delivered_date REAL, presented INTEGER,"
        " style INTEGER, snooze_fire_date REAL);"
        "CREATE INDEX record_app_id ON record(app_id);"));
}

void NotificationDatabase::exec(const QString &sql) const
{
    runNotificationSql(m_path, sql);
}

void NotificationDatabase::addRecord(
    qint64 recordID, const std::optional<QString> &app, const QByteArray &data, double delivered) const
{
    QString appID = QStringLiteral("NULL");
    if (app) {
        QString quoted = *app;
        // Doubling keeps a quote inside the SQL literal: o'neil becomes o''neil.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // `identifier` has no UNIQUE constraint, so it is the NOT EXISTS test that keeps a second
        // record of the same app from adding a second row.
        runNotificationSql(m_path,
            QStringLiteral("INSERT OR IGNORE INTO app (identifier) SELECT '%1' WHERE NOT EXISTS "
                           "(SELECT 1 FROM app WHERE identifier = '%1');")
                .arg(quoted));
        // Looked up by name because last_insert_rowid() belongs to a connection, and the one that
        // inserted the row is closed by now.
        appID = QStringLiteral("(SELECT app_id FROM app WHERE identifier = '%1')").arg(quoted);
    }
    // A `recordID` already in the table breaks the primary key and is fatal. The 'f' format with
    // three decimals keeps milliseconds: 700000000.25 is written as 700000000.250, where the
    // default format would give 7e+08.
    runNotificationSql(m_path,
        QStringLiteral("INSERT INTO record (rec_id, app_id, data, delivered_date) VALUES (%1, %2, ?, %3);")
            .arg(recordID)
            .arg(appID)
            .arg(delivered, 0, 'f', 3),
        &data);
}

QByteArray NotificationDatabase::binaryPlist(const QVariant &value)
{
    plist_t root = toPlist(value);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copied by length, since binary data may contain zero bytes; the buffer from libplist can
    // then be freed.
    QByteArray out(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(root);
    return out;
}

QByteArray NotificationDatabase::xmlPlist(const QVariant &value)
{
    plist_t root = toPlist(value);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(root);
    return out;
}

// Gives a value still to be encoded. "req" is present even when all three texts are empty, as an
// empty map.
QVariant NotificationDatabase::record(
    const QString &app, const QString &title, const QString &body, const QString &subtitle)
{
    QVariantMap request;
    if (!title.isEmpty())
        request.insert(QStringLiteral("titl"), title);
    if (!subtitle.isEmpty())
        request.insert(QStringLiteral("subt"), subtitle);
    if (!body.isEmpty())
        request.insert(QStringLiteral("body"), body);
    return QVariantMap {{QStringLiteral("app"), app}, {QStringLiteral("req"), request}};
}

} // namespace brevane
