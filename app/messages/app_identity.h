#pragma once

#include "app/messages/text_cards.h"

#include <QString>

namespace brevane {

// The name of the app with this id as its desktop entry
// (<XDG data dir>/applications/<id>.desktop, its Name) says, else the id
// itself. An id that is not a plain file name is never looked up. Linux has
// no address that opens an app, so there is no open URL.
[[nodiscard]] AppIdentity appIdentity(const QString &appID);

} // namespace brevane
