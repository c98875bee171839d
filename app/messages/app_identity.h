#pragma once

#include "app/messages/text_cards.h"

#include <QString>

namespace brevane {

// The name of the app with this id as its desktop entry
// (<XDG data dir>/applications/<id>.desktop, its Name) says, else the id
// itself; and the id as the entry to start the app from, when the entry
// starts a program (DesktopEntryLauncher). An id that is not a plain file name
// is never looked up.
[[nodiscard]] AppIdentity appIdentity(const QString &appID);

} // namespace brevane
