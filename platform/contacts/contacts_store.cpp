#include "platform/contacts/contacts_store.h"

#include "platform/contacts/vdir_contacts_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/eds/eds_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

namespace brevane {

QString defaultContactsFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/contacts");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/contacts");
}

QString contactsFolder(const UserDefaults &defaults)
{
    return defaults.stringValue(QStringLiteral("contactsFolder")).value_or(defaultContactsFolder());
}

std::unique_ptr<ContactsStore> makeSystemContactsStore(const QString &folder, const QString &edsModule)
{
    // A folder of address books was set up on purpose: it wins over the
    // service, which always has at least its empty local book.
    auto vdir = std::make_unique<VdirContactsStore>(folder);
    if (vdir->hasAddressBooks())
        return vdir;
    // Only a service that already runs: a desktop that keeps its contacts
    // there has it running, and activating it elsewhere would start it under
    // whatever home the bus was started with.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (bus && bus->isServiceRegistered(QStringLiteral("org.gnome.evolution.dataserver.Sources5")).value()) {
        const std::optional<EdsModule> module =
            EdsModule::open(edsModule.isEmpty() ? EdsModule::defaultPath() : edsModule);
        if (module) {
            if (std::unique_ptr<ContactsStore> eds = module->connectContacts())
                return eds;
        }
    }
    return vdir;
}

} // namespace brevane
