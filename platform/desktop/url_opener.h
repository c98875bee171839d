#pragma once

#include <QUrl>

#include <memory>

namespace brevane {

// Hands a URL to the desktop's default application for it (a link to the
// browser, a file to its viewer). One process-wide instance, installed by the
// shell at launch; used on the main thread only.
//
// On Linux, "opening" a local program or a launcher (.desktop) file runs it, so
// a file: URL that names an executable file (any execute bit) or a launcher is
// never handed on: it is refused and logged, whatever the implementation.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // Opens `url` unless it is refused. True when the desktop took it; a failed
    // or refused open is otherwise silent to the caller.
    bool open(const QUrl &url);

    // Whether `url` is a file: URL naming a regular file with an execute bit
    // (symbolic links followed), a file whose name ends in ".desktop" (any
    // letter case), or a file whose first 4 KiB hold a "[Desktop Entry]" (or
    // "[KDE Desktop Entry]") group line, as launchers are recognised by content
    // too. Reads the file system.
    [[nodiscard]] static bool isRefused(const QUrl &url);

protected:
    // Hands an allowed URL to the desktop.
    virtual bool openAllowed(const QUrl &url) = 0;
};

// The instance in use: the one set last, or the QDesktopServices form
// (DesktopServicesUrlOpener) until one is set.
[[nodiscard]] UrlOpener &urlOpener();
// Replaces the process-wide instance; a null pointer restores the default.
void setUrlOpener(std::shared_ptr<UrlOpener> opener);

} // namespace brevane
