#pragma once

#include "core/cards/activity_item.h"

#include <QUuid>
#include <QVariantMap>

namespace brevane {

// The test card another part of the application asks for with "BrevanePostTestCard": the userInfo's
// "title" (else "Brevane") and "message" (else none), texts only; a value of another type counts as
// absent. Shown for 8 s, never held, silent.
[[nodiscard]] ActivityItem testCard(const QVariantMap &userInfo, const QUuid &id);

} // namespace brevane
