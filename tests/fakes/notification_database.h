#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Writes a notification database for tests (tables `record` and `app`), its
// records property lists encoded by libplist. Each call opens, writes and
// closes the file.
class NotificationDatabase
{
public:
    // Creates the folders and the database at `path`.
    explicit NotificationDatabase(QString path);
    [[nodiscard]] const QString &path() const { return m_path; }
    void exec(const QString &sql) const;
    // A record of `app` (a row of the app table, made on first use; none for a
    // record whose app row is missing) holding `data`, delivered at
    // `delivered` (seconds since 2001-01-01 UTC).
    void addRecord(
        qint64 recordID, const std::optional<QString> &app, const QByteArray &data, double delivered) const;

    // A property list of Qt values (maps, lists, strings, integers, reals, booleans).
    [[nodiscard]] static QByteArray binaryPlist(const QVariant &value);
    [[nodiscard]] static QByteArray xmlPlist(const QVariant &value);
    // The record layout: {"app": app, "req": {"titl", "subt", "body"}}, empty texts left out.
    [[nodiscard]] static QVariant record(
        const QString &app, const QString &title, const QString &body, const QString &subtitle = {});

private:
    QString m_path;
};

} // namespace brevane
