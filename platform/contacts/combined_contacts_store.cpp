/*
 * Presents two contact stores as one and builds the pairing with the folder of synced phone
 * contacts. Access is worked out from both stores, and a read takes the primary's result and
 * appends the phone's contacts. Nothing is cached here: each call asks the stores again.
 */
#include "platform/contacts/combined_contacts_store.h"

#include "platform/contacts/vdir_contacts_store.h"

#include <QDir>

namespace brevane {

CombinedContactsStore::CombinedContactsStore(
    std::unique_ptr<ContactsStore> primary, std::unique_ptr<ContactsStore> phone)
    : m_primary(std::move(primary))
    , m_phone(std::move(phone))
{ }

ContactsAccess CombinedContactsStore::access() const
{
    const ContactsAccess primary = m_primary->access();
    const ContactsAccess phone = m_phone->access();
    // One readable store is enough. If one is missing and the other denied, the answer is denied.
    if (primary == ContactsAccess::authorized || phone == ContactsAccess::authorized)
        return ContactsAccess::authorized;
    // Neither there at all is no refusal: the person keeps no contacts where Brevane looks.
    return primary == ContactsAccess::missing && phone == ContactsAccess::missing ? ContactsAccess::missing
                                                                                  : ContactsAccess::denied;
}

ContactsStore::Result CombinedContactsStore::contacts()
{
    Result result = m_primary->contacts();
    if (m_phone->access() != ContactsAccess::authorized)
        return result;
    Result phone = m_phone->contacts();
    // The primary's error is dropped only when the phone store has contacts to show; an error of
    // the phone store itself is not passed on.
    if (result.error && !phone.error && !phone.contacts.isEmpty())
        result.error.reset();
    result.contacts.append(std::move(phone.contacts));
    return result;
}

QString phoneContactsFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG base directory rules ask, and the home folder is
    // used instead.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/kpeoplevcard");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/kpeoplevcard");
}

std::unique_ptr<ContactsStore> withPhoneContacts(std::unique_ptr<ContactsStore> primary)
{
    return std::make_unique<CombinedContactsStore>(std::move(primary),
        std::make_unique<VdirContactsStore>(phoneContactsFolder(), QStringLiteral("kdeconnect-")));
}

} // namespace brevane
