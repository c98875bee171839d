// The module's side of the entry points in eds_module_abi.h.

#include "platform/calendar/eds_calendar_store.h"
#include "platform/contacts/eds_contacts_store.h"
#include "platform/contacts/vdir_contacts_store.h"
#include "platform/eds/eds_module_abi.h"

// Exports unmangled C symbols through which a caller obtains calendar and contacts stores as raw
// pointers, or one contact parsed from vCard text.
#define BREVANE_EDS_ENTRY extern "C" __attribute__((visibility("default")))

BREVANE_EDS_ENTRY int brevane_eds_interface()
{
    return brevane::kEdsModuleInterface;
}

BREVANE_EDS_ENTRY brevane::CalendarStore *brevane_eds_connect_calendar(brevane::Scheduler *scheduler)
{
    // release() gives up ownership, so the caller must destroy the store; scheduler must not be
    // null.
    return brevane::EdsCalendarStore::connect(*scheduler).release();
}

BREVANE_EDS_ENTRY brevane::ContactsStore *brevane_eds_connect_contacts()
{
    return brevane::EdsContactsStore::connect().release();
}

BREVANE_EDS_ENTRY bool brevane_eds_contact_from_vcard(
    const QByteArray *text, const QString *id, brevane::StoreContact *out)
{
    // Out is assigned only after a successful parse, so on false it keeps its old value.
    std::optional<brevane::StoreContact> contact = brevane::contactFromVCard(*text, *id);
    if (!contact)
        return false;
    *out = std::move(*contact);
    return true;
}
