/*
 * Keeps the editable VIP list in memory and stores it as JSON, with photos as separate files that
 * rows refer to by bare file name. reload replaces the list with what loadContacts and decode read
 * from disk, and save writes the usable rows back and then announces the change. add saves at
 * once, while addBlank, remove and setContacts change only memory until save is called. Photo
 * files of removed rows are deleted only after a successful save, so the file on disk does not
 * lose a photo it still names.
 */
#include "app/messages/vip_store.h"

#include "app/base/config_files.h"
#include "core/base/horizontal_whitespace.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {
namespace {

// The handle holds a number (of any script) or is an e-mail address.
bool isUsableHandle(const QString &phone)
{
    // A single numeric character is enough: "ext 5" passes, "home" does not, and "ann@home" passes
    // through the check below.
    for (const QChar c : phone) {
        if (c.isNumber())
            return true;
    }
    return phone.contains(QLatin1Char('@'));
}

std::optional<QList<VIPContact>> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Decoding is all or nothing. Bad JSON, a missing contacts array or one row without a string
    // name and phone rejects the whole list, and loadContacts then treats the file as damaged. An
    // empty array is valid and gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue contacts = document.object().value(QStringLiteral("contacts"));
    if (!contacts.isArray())
        return std::nullopt;
    QList<VIPContact> rows;
    for (const QJsonValue &value : contacts.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject row = value.toObject();
        const QJsonValue name = row.value(QStringLiteral("name"));
        const QJsonValue phone = row.value(QStringLiteral("phone"));
        if (!name.isString() || !phone.isString())
            return std::nullopt;
        // These two fields are optional: a missing or mistyped self reads as false, and an image
        // that is missing or not a bare file name reads as no photo, without rejecting the row.
        const QJsonValue self = row.value(QStringLiteral("self"));
        const QJsonValue image = row.value(QStringLiteral("image"));
        rows.append(VIPContact {.name = name.toString(),
            .phone = phone.toString(),
            .isSelf = self.isBool() && self.toBool(),
            .imageFilename = image.isString() && VIPStore::isBareFileName(image.toString())
                ? std::optional<QString>(image.toString())
                : std::nullopt});
    }
    return rows;
}

} // namespace

std::optional<QString> VIPContact::photoPath() const
{
    // Checked again although decode does it, because a contact can also be built without going
    // through decode.
    if (!imageFilename || !VIPStore::isBareFileName(*imageFilename))
        return std::nullopt;
    const QString path = VIPStore::photosDirectory() + QLatin1Char('/') + *imageFilename;
    // A link could lead the card views to any file: only a regular file counts.
    struct stat info = {};
    // lstat looks at the link itself, where stat would report the file it points to and let a link
    // pass as a regular file. A missing photo also ends here with no path.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return path;
}

VIPStore::VIPStore(NotificationCenter &notifications, std::weak_ptr<UserAlerts> alerts, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_alerts(std::move(alerts))
{
    // Runs in the body because loading needs m_alerts. The contactsChanged it emits comes before
    // anyone can have connected to this object.
    reload();
}

void VIPStore::setContacts(QList<EditableVIP> contacts)
{
    m_contacts = std::move(contacts);
    Q_EMIT contactsChanged();
}

void VIPStore::reload()
{
    // Unsaved edits are lost here. The list of removed photos is kept, and save later spares those
    // that the reloaded rows name again.
    QList<EditableVIP> rows;
    for (const VIPContact &contact : loadContacts(m_alerts)) {
        rows.append(EditableVIP {.name = contact.name,
            .phone = contact.phone,
            .isSelf = contact.isSelf,
            .imageFilename = contact.imageFilename});
    }
    setContacts(std::move(rows));
}

bool VIPStore::save()
{
    QJsonArray rows;
    for (const EditableVIP &row : std::as_const(m_contacts)) {
        // An unfinished row is left out of the file but stays in m_contacts, so it can still be
        // completed. A name of only spaces is skipped, as is "Ann" with the handle "home". The
        // trimming is only for this test; the name is written as typed.
        if (HorizontalWhitespace::trimmed(row.name).isEmpty() || !isUsableHandle(row.phone))
            continue;
        QJsonObject object {
            {QStringLiteral("name"), row.name},
            {QStringLiteral("phone"), row.phone},
            {QStringLiteral("self"), row.isSelf},
        };
        // Without a photo the key is left out, which decode reads back as no photo.
        if (row.imageFilename)
            object.insert(QStringLiteral("image"), *row.imageFilename);
        rows.append(object);
    }
    const bool written =
        ConfigFiles::writeJSON(QJsonObject {{QStringLiteral("contacts"), rows}}, filePath(), m_alerts);
    // After a failed write the old file may still name these photos, so they stay on disk and in
    // the list for the next save.
    if (written) {
        // The file no longer names them; a photo a row still shows (put back since) stays.
        for (const QString &filename : std::as_const(m_removedPhotos)) {
            if (std::none_of(m_contacts.cbegin(), m_contacts.cend(),
                    [&](const EditableVIP &row) { return row.imageFilename == filename; }))
                deletePhoto(filename);
        }
        m_removedPhotos.clear();
    }
    m_notifications.post(QString::fromLatin1(changedNotification));
    return written;
}

void VIPStore::add(const QString &name, const QString &phone, const std::optional<QString> &imageFilename)
{
    // The input is not checked here: an unusable row joins the list in memory, but save leaves it
    // out of the file.
    m_contacts.append(EditableVIP {.name = name, .phone = phone, .imageFilename = imageFilename});
    Q_EMIT contactsChanged();
    (void)save();
}

void VIPStore::addBlank()
{
    // Not saved, since save would skip a row without name and handle anyway.
    m_contacts.append(EditableVIP {});
    Q_EMIT contactsChanged();
}

void VIPStore::remove(const EditableVIP &row)
{
    // The file still names the photo until the list is saved: a removal that is never saved must
    // find its photo again at the next start.
    if (row.imageFilename)
        m_removedPhotos.append(*row.imageFilename);
    // Rows are compared by id, because two rows may have the same name and handle, as two blank
    // ones do.
    m_contacts.removeIf([&](const EditableVIP &each) { return each.id == row.id; });
    Q_EMIT contactsChanged();
}

QList<VIPContact> VIPStore::loadContacts(const std::weak_ptr<UserAlerts> &alerts)
{
    const QString path = filePath();
    // A missing file is the normal first state and gives an empty list. A file that exists but
    // cannot be opened or decoded is quarantined instead, and the caller gets an empty list in
    // that case too.
    if (!QFile::exists(path)) {
        // No Text VIPs yet, which every start reads more than once: the watcher's start line counts them.
        qCDebug(lcMessages).noquote()
            << QStringLiteral("Brevane: no Text VIPs yet (no vip_contacts.json at ") + path + u')';
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConfigFiles::quarantineDamaged(path, file.errorString(), alerts);
        return {};
    }
    const std::optional<QList<VIPContact>> rows = decode(file.readAll());
    if (!rows) {
        ConfigFiles::quarantineDamaged(path, std::nullopt, alerts);
        return {};
    }
    qCInfo(lcMessages).noquote()
        << QStringLiteral("Brevane loaded %1 VIP contact(s) from %2").arg(rows->size()).arg(path);
    return *rows;
}

QString VIPStore::filePath()
{
    return ConfigFiles::directory() + QStringLiteral("/vip_contacts.json");
}

QString VIPStore::photosDirectory()
{
    return Paths::applicationSupport() + QStringLiteral("/VIPPhotos");
}

std::optional<QString> VIPStore::savePhoto(const QByteArray &bytes)
{
    // A new random name for each photo means that replacing a picture does not overwrite the file
    // an unsaved list still refers to. The ending is .jpg whatever the bytes hold.
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    if (!QDir().mkpath(photosDirectory())) {
        qCWarning(lcMessages).noquote()
            << QStringLiteral("Brevane: could not save VIP photo: could not create ") + photosDirectory();
        return std::nullopt;
    }
    QFile file(photosDirectory() + QLatin1Char('/') + name);
    // NewOnly makes the open fail if the name is already taken. A short write counts as a failure
    // too, so no name is returned for a partial picture.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        // The error text is read before remove(), which resets the file's error state.
        qCWarning(lcMessages).noquote()
            << QStringLiteral("Brevane: could not save VIP photo: ") + file.errorString();
        file.remove();
        return std::nullopt;
    }
    return name;
}

void VIPStore::deletePhoto(const std::optional<QString> &filename)
{
    // The name is joined to the photo folder, so something like "../x" must be turned away here or
    // the unlink would reach outside it.
    if (!filename || !isBareFileName(*filename))
        return;
    // unlink removes a link itself, never what it points at.
    (void)::unlink(QFile::encodeName(photosDirectory() + QLatin1Char('/') + *filename).constData());
}

bool VIPStore::isBareFileName(const QString &filename)
{
    // "A1.jpg" passes; an empty name, "..", and "a/b.jpg" do not. A null character is refused
    // because the C calls stop reading there: "a.jpg", a null and "x" would act on "a.jpg".
    return !filename.isEmpty() && filename != QStringLiteral(".") && filename != QStringLiteral("..")
        && !filename.contains(QLatin1Char('/')) && !filename.contains(QChar(0));
}

} // namespace brevane
