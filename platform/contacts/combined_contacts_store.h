#pragma once

#include "platform/contacts/contacts_store.h"

#include <memory>

namespace brevane {

// The user's address books and, beside them, the contacts their phone syncs
// to the computer: one store to the VIP suggestions and the contacts picker.
// The primary store's contacts come first. A phone that never synced (no
// folder) is no failure; the read fails only when the primary store fails
// and the phone gives nothing either.
class CombinedContactsStore final : public ContactsStore
{
public:
    CombinedContactsStore(std::unique_ptr<ContactsStore> primary, std::unique_ptr<ContactsStore> phone);

    [[nodiscard]] ContactsAccess access() const override;
    [[nodiscard]] Result contacts() override;

private:
    std::unique_ptr<ContactsStore> m_primary;
    std::unique_ptr<ContactsStore> m_phone;
};

// The folder KDE Connect syncs phone contacts into, one address book per
// phone ("kdeconnect-<device>"): $XDG_DATA_HOME/kpeoplevcard, or
// ~/.local/share/kpeoplevcard.
[[nodiscard]] QString phoneContactsFolder();

// `primary` with the phones' contacts of phoneContactsFolder() beside it.
[[nodiscard]] std::unique_ptr<ContactsStore> withPhoneContacts(std::unique_ptr<ContactsStore> primary);

} // namespace brevane
