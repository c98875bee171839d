#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace brevane {

class UserAlerts;
class NotificationCenter;

// One saved VIP, as the watchers and the shell read it from the file.
struct VIPContact
{
    QString name;
    // A phone number in any format, or an e-mail address.
    QString phone;
    bool isSelf = false;
    // A bare file name inside the photos folder; none for a name that could
    // point anywhere else.
    std::optional<QString> imageFilename = std::nullopt;

    // The photo's path when the row names one and it is a regular file in
    // the photos folder.
    [[nodiscard]] std::optional<QString> photoPath() const;

    bool operator==(const VIPContact &) const = default;
};

// One row as the editors show it; `id` lives only as long as the load.
struct EditableVIP
{
    QUuid id = QUuid::createUuid();
    QString name = {};
    QString phone = {};
    bool isSelf = false;
    std::optional<QString> imageFilename = std::nullopt;

    bool operator==(const EditableVIP &) const = default;
};

// The user's VIPs for texts: the file vip_contacts.json in the private
// configuration folder and the photos folder beside the application's data.
// The rows are a working copy the editors change; save() writes the file and
// posts "BrevaneVIPChanged", on which the shell rebuilds its watchers. The
// instance lives on the main thread; the static members do their file work on
// the calling thread and keep no state.
class VIPStore : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *changedNotification = "BrevaneVIPChanged";

    VIPStore(NotificationCenter &notifications, std::weak_ptr<UserAlerts> alerts, QObject *parent = nullptr);

    [[nodiscard]] const QList<EditableVIP> &contacts() const { return m_contacts; }
    // The editors change rows through here.
    void setContacts(QList<EditableVIP> contacts);

    void reload();
    // Writes the rows that have a name and a handle (a digit of any script,
    // or an at sign), untrimmed; posts "BrevaneVIPChanged" whatever the
    // writer answered, and answers it.
    bool save();
    // Appends and saves at once (a pick from the contacts).
    void add(const QString &name, const QString &phone, const std::optional<QString> &imageFilename);
    // An empty row for the editors to fill; not saved.
    void addBlank();
    // Drops the row; not saved. Its photo is deleted by the next save that writes the file.
    void remove(const EditableVIP &row);

    // The saved list, read afresh; empty when the file is missing or damaged
    // (a damaged one is set aside and the user warned once).
    [[nodiscard]] static QList<VIPContact> loadContacts(const std::weak_ptr<UserAlerts> &alerts);
    [[nodiscard]] static QString filePath();
    [[nodiscard]] static QString photosDirectory();
    // Stores the bytes unchanged under a new "<UUID>.jpg"; none on failure.
    [[nodiscard]] static std::optional<QString> savePhoto(const QByteArray &bytes);
    // Removes the named photo; a name that is not a bare file name is ignored,
    // and so is every error.
    static void deletePhoto(const std::optional<QString> &filename);
    // Whether `filename` names a file directly inside the photos folder.
    [[nodiscard]] static bool isBareFileName(const QString &filename);

Q_SIGNALS:
    void contactsChanged();

private:
    NotificationCenter &m_notifications;
    std::weak_ptr<UserAlerts> m_alerts;
    QList<EditableVIP> m_contacts;
    // Photos of rows removed since the last written save.
    QStringList m_removedPhotos;
};

} // namespace brevane
