#include "platform/contacts/contacts_store.h"

#include "platform/contacts/vdir_contacts_store.h"

#include <QDir>

namespace brevane {

ContactsStore::~ContactsStore() = default;

QString defaultContactsFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/contacts");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/contacts");
}

std::unique_ptr<ContactsStore> makeSystemContactsStore(const QString &folder)
{
    return std::make_unique<VdirContactsStore>(folder);
}

} // namespace brevane
