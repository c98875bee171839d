#pragma once

#include <QString>

// Which URL schemes the desktop can open, as its MIME database says (xdg-mime). Blocking: it runs a
// helper process, so call it off the main thread.
namespace brevane::SchemeHandlers {

// Whether a default application is registered for `scheme` links ("message", ...). False when the
// desktop names none, or the query cannot run or does not answer within a few seconds.
[[nodiscard]] bool hasDefault(const QString &scheme);

} // namespace brevane::SchemeHandlers
