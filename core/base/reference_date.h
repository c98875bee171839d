#pragma once

#include <QtGlobal>

namespace brevane {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch: the moment the
// card history's stored dates and the local API's rate clock count their
// seconds from.
inline constexpr qint64 kReferenceDateMSecsSinceUnixEpoch = 978307200000;

} // namespace brevane
