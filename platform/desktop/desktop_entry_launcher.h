#pragma once

#include "core/messages/desktop_entry_launch.h"

#include <QString>
#include <QStringList>

#include <optional>

// Starts an installed application from its desktop entry, as the desktop's launcher would: how a
// mirrored notification's card opens the app it came from.
namespace brevane::DesktopEntryLauncher {

// An installed entry: its name, and what would start it.
struct Installed
{
    QString path;
    QString name;
    // Set when the entry can be started: the program resolved to an absolute path of an executable
    // file, and its arguments.
    std::optional<QString> program = std::nullopt;
    QStringList arguments = {};
    std::optional<QString> workingDirectory = std::nullopt;
};

// The entry of `id` (<XDG data dir>/applications/<id>.desktop, the first found, tried as written and
// lower-cased). An id that is not a plain file name is never looked up. The program of its Exec is
// used as written when absolute, else looked up in /usr/bin and /bin only, never through the inherited
// search path. Reads the file system.
[[nodiscard]] std::optional<Installed> find(const QString &id);

// Starts the entry of `id`, detached, with the helper environment (PATH, HOME, LANG) plus what a
// desktop application needs to reach the session (HelperProcess::makeForSession). False,
// logged, when there is no such entry, it starts nothing, or the start failed.
bool launch(const QString &id);

} // namespace brevane::DesktopEntryLauncher
