/*
 * Lists contacts from a folder tree that has one subfolder per address book and one .vcf file per
 * contact. contacts() first asks access() about the root, then walks the matching books and hands
 * the bytes of each file to the shared EdsModule, which turns them into a StoreContact. An
 * unreadable book or a missing reader ends the walk with an error, while a single file that cannot
 * be opened or parsed is passed over.
 */
#include "platform/contacts/vdir_contacts_store.h"

#include "platform/eds/eds_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brevane {

VdirContactsStore::VdirContactsStore(QString root)
    : m_root(std::move(root))
{ }

VdirContactsStore::VdirContactsStore(QString root, QString bookPrefix)
    : m_root(std::move(root))
    , m_bookPrefix(std::move(bookPrefix))
{ }

ContactsAccess VdirContactsStore::access() const
{
    const QFileInfo info(m_root);
    if (!info.exists())
        return ContactsAccess::missing;
    // Reading a folder only lists its names; reaching the files inside needs execute permission
    // too. A root that exists but is a plain file counts as denied, not missing.
    return info.isDir() && info.isReadable() && info.isExecutable() ? ContactsAccess::authorized
                                                                    : ContactsAccess::denied;
}

bool VdirContactsStore::hasAddressBooks() const
{
    return access() == ContactsAccess::authorized
        && !QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

ContactsStore::Result VdirContactsStore::contacts()
{
    Result result;
    if (access() != ContactsAccess::authorized) {
        result.error = ContactsError {QStringLiteral("cannot read the folder %1").arg(m_root)};
        return result;
    }
    // Cards are read by the service's client library, which lives in the
    // module so that it is loaded only once there are cards to read.
    const EdsModule *reader = nullptr;
    const QDir root(m_root);
    for (const QString &book : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // The one-argument constructor leaves the prefix empty, and since every name starts with
        // an empty string, no book is then left out.
        if (!book.startsWith(m_bookPrefix))
            continue;
        const QFileInfo bookInfo(root.filePath(book));
        if (!bookInfo.isReadable() || !bookInfo.isExecutable()) {
            // Contacts already gathered from earlier books stay in the result beside the error.
            result.error =
                ContactsError {QStringLiteral("cannot read the address book %1").arg(bookInfo.filePath())};
            return result;
        }
        const QDir folder(bookInfo.filePath());
        const QStringList files =
            folder.entryList({QStringLiteral("*.vcf")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : files) {
            if (!reader && !(reader = EdsModule::shared())) {
                result.error =
                    ContactsError {QStringLiteral("no vCard reader to read %1").arg(folder.path())};
                return result;
            }
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The id joins folder and file name, as in "work/anna.vcf", so equal file names in two
            // books stay distinct.
            if (std::optional<StoreContact> contact =
                    reader->contactFromVCard(file.readAll(), book + QLatin1Char('/') + name))
                result.contacts.append(std::move(*contact));
        }
    }
    return result;
}

} // namespace brevane
