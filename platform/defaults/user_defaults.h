#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace brevane {

class UserAlerts;

// The typed user-defaults store: small settings that keep their types (bool,
// integer, double, string, list, dictionary, data), with registered defaults
// answered for keys that were never set. It replaces the platform's user
// defaults; an INI QSettings would lose the types the settings rely on.
//
// Values are held in these forms, and object() answers in them:
//   bool -> bool; any integer type -> qint64; float/double -> double;
//   QString -> QString; QByteArray -> QByteArray (data);
//   QStringList and QVariantList -> QVariantList (elements converted likewise);
//   QVariantMap and QVariantHash -> QVariantMap (values converted likewise).
// Other types are refused (logged; the store is left unchanged).
//
// Persistence: every change rewrites one JSON file through AtomicFile (mode
// 0600; missing parent folders are created 0700; a symbolic link at the file
// or its folder is refused). A write that fails leaves the previous file whole
// and the values in memory, where the next change writes them all again; it
// is logged as "Brevane: user defaults at <path> could not be written
// (<reason>)", and the first failure after a good write (or the start) raises
// the alert "Brevane couldn't save your settings" through the alerts given to
// setAlerts() (none given: the log line is all). The file is a JSON
// object mapping each set key to a tagged value {"type": T, "value": V}:
//   "bool"       V is true or false
//   "integer"    V is the decimal text of the qint64 (a string, so values
//                beyond 2^53 survive; a JSON integer is accepted on reading)
//   "double"     V is a JSON number written in its shortest exact form, or
//                one of the strings "nan", "inf", "-inf", "-0"
//   "string"     V is the string
//   "data"       V is the bytes in base64
//   "array"      V is a JSON array of tagged values
//   "dictionary" V is a JSON object of tagged values
// Registered defaults are never written. A file that cannot be read or is not
// this JSON is copied aside as "<name>.damaged" (mode 0600), logged as
// "Brevane: user defaults at <path> could not be read; starting empty", and
// the store starts empty (the next change overwrites the file).
//
// Thread-safe: every member may be called from any thread (the app uses it on
// the main thread).
class UserDefaults
{
public:
    // Reads `filePath` (a missing file is an empty store).
    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    Q_DISABLE_COPY_MOVE(UserDefaults)

    // Where the save-failure alert goes; none given, or gone by the time the
    // queued alert runs: the log line is all.
    void setAlerts(std::weak_ptr<UserAlerts> alerts);

    [[nodiscard]] QString filePath() const;

    // Values answered for keys that are not set. A later registration of the
    // same key replaces the earlier one. Never written to the file.
    void registerDefaults(const QVariantMap &defaults);

    // The set value, else the registered default, else an invalid QVariant.
    [[nodiscard]] QVariant object(const QString &key) const;

    // Typed readers, from object(key):
    // true for true, a non-zero number, or a string starting (after blanks,
    // a sign and leading zeros) with Y, y, T, t or a digit 1-9; otherwise false.
    [[nodiscard]] bool boolValue(const QString &key) const;
    // An integer as is; a double truncated toward zero (clamped to qint64;
    // not-a-number gives 0); a bool as 0 or 1; a string by its leading decimal
    // integer (" 42px" gives 42, "3.7" gives 3); otherwise 0.
    [[nodiscard]] qint64 integerValue(const QString &key) const;
    // A number as a double; a bool as 0 or 1; a string by its leading decimal
    // number ("2.5s" gives 2.5); otherwise 0.
    [[nodiscard]] double doubleValue(const QString &key) const;
    // The string, or none when the value is absent or not a string.
    [[nodiscard]] std::optional<QString> stringValue(const QString &key) const;
    // The list when every element is a string; none when absent, not a list,
    // or any element is not a string.
    [[nodiscard]] std::optional<QStringList> stringArray(const QString &key) const;
    [[nodiscard]] std::optional<QVariantMap> dictionary(const QString &key) const;
    [[nodiscard]] std::optional<QByteArray> data(const QString &key) const;

    // Sets `key` and writes the file. An invalid QVariant removes the key.
    // True when the file now holds every value; false when the value was
    // refused or the write failed (the value is kept in memory then).
    bool setValue(const QString &key, const QVariant &value);
    // Sets every key of `values` with one write of the file (each write waits
    // for the disk). Nothing is set when any value is refused.
    bool setValues(const QVariantMap &values);
    // Removes `key` (its registered default shows through again) and writes
    // the file when the key was set. True when the file holds the store's
    // values afterwards.
    bool removeValue(const QString &key);

    // True when `key` is set in the store (registered defaults do not count).
    [[nodiscard]] bool contains(const QString &key) const;

private:
    void load();
    bool writeLocked();

    const QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_registered;
    // The last write failed: the next failure is logged but not alerted again.
    bool m_writeFailing = false;
    // Guarded by m_mutex; the queued alert takes a copy, so it may outlive this store.
    std::weak_ptr<UserAlerts> m_alerts;
};

} // namespace brevane
