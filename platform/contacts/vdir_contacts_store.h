#pragma once

#include "platform/contacts/contacts_store.h"

#include <QString>

namespace brevane {

// Contacts kept as vdir folders, as contact sync tools and terminal address
// books keep them: one folder per address book under the root, one .vcf file
// per contact (vCard 3 or 4). Folders and files are read in name order;
// hidden ones (a sync tool's status) are skipped.
//
// Holds no state but the root, so any thread may read through it.
class VdirContactsStore final : public ContactsStore
{
public:
    explicit VdirContactsStore(QString root);
    // Only the address-book folders whose names start with `bookPrefix`.
    VdirContactsStore(QString root, QString bookPrefix);

    [[nodiscard]] ContactsAccess access() const override;
    [[nodiscard]] Result contacts() override;
    // Whether any address-book folder exists below the root.
    [[nodiscard]] bool hasAddressBooks() const;

private:
    const QString m_root;
    const QString m_bookPrefix;
};

// The contact a vCard describes, or none when the text is no vCard. `id` is
// taken as given.
[[nodiscard]] std::optional<StoreContact> contactFromVCard(const QByteArray &text, const QString &id);

} // namespace brevane
