#pragma once

#include "platform/contacts/contacts_store.h"

#include <libebook-contacts/libebook-contacts.h>

namespace brevane {

// The contact one parsed card describes, shared by the folder and the
// service stores. `id` is taken as given. Photos come inline; a photo given
// by link is read only from a file inside `photoFolder` (none when empty),
// so a card cannot make the application read another file or reach the
// network.
[[nodiscard]] StoreContact contactFromEContact(
    EContact *contact, const QString &id, const QString &photoFolder);

} // namespace brevane
