#pragma once

#include <QString>

class QUrl;

// Which URL schemes the desktop can open, as its MIME database says.
namespace brevane::SchemeHandlers {

// Whether the desktop has a program for `url`: web and file links always (a browser, or the file's
// own type), any other scheme when an application declares x-scheme-handler/<scheme> in the
// association files (mimeapps.list) or the applications folders (mimeinfo.cache, desktop entries) of
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME and $XDG_DATA_DIRS. Reads a few small files, no
// helper process.
[[nodiscard]] bool canOpen(const QUrl &url);

// Whether a default application is registered for `scheme` links ("message", ...). False when the
// desktop names none, or the query cannot run or does not answer within a few seconds. Blocking: it
// runs a helper process (xdg-mime), so call it off the main thread.
[[nodiscard]] bool hasDefault(const QString &scheme);

} // namespace brevane::SchemeHandlers
