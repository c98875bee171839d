#pragma once

#include "platform/calendar/calendar_store.h"
#include "platform/contacts/contacts_store.h"

// The entry points of the module that carries the desktop calendar/contacts
// service's client (libbrevane-eds.so). Its client libraries weigh several MB
// resident and cost start time, so the executable only loads them when the
// service runs or a vCard has to be read. The module carries its own hidden
// copies of the few helpers it needs: nothing in them holds state that must
// be shared with the executable (the logging categories are filtered and
// printed by QtCore, which both share), so no symbol is left for the
// executable to provide when the module is opened.
//
// Objects cross the boundary as C++ objects, which is sound only between a
// module and an executable built from the same sources: the loader checks
// kEdsModuleInterface before it calls anything else.

namespace brevane {

// Raised whenever an entry point or a type that crosses it changes.
inline constexpr int kEdsModuleInterface = 2;

} // namespace brevane

extern "C" {

using BrevaneEdsInterfaceFn = int (*)();
// The calendar store of the running service, owned by the caller; null when
// the service does not answer.
using BrevaneEdsConnectCalendarFn = brevane::CalendarStore *(*)(brevane::Scheduler *scheduler);
// The contacts store of the running service, owned by the caller; null when
// the service does not answer.
using BrevaneEdsConnectContactsFn = brevane::ContactsStore *(*)();
// Fills `out` with the contact the vCard `text` describes; false when the text
// is no vCard.
using BrevaneEdsContactFromVCardFn = bool (*)(
    const QByteArray *text, const QString *id, brevane::StoreContact *out);

} // extern "C"
