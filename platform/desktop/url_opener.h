#pragma once

#include <QUrl>

namespace brevane {

// Hands a URL to the desktop's default application for it (a link to the
// browser, a file to its viewer). The application's instance is made with its
// context and lent to whatever opens URLs; used on the main thread only.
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

    // Whether the desktop has a program for `url` at all (SchemeHandlers::canOpen), so that
    // nothing offers to open what would go nowhere. Reads a few small files.
    [[nodiscard]] virtual bool canOpen(const QUrl &url) const;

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

} // namespace brevane
