#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// Builds every helper process the application runs (xdg-mime, systemctl and
// the other tools) with the small environment of HelperEnvironment instead of
// the one the application inherited. Callers attach their pipes, start the
// process and own it; it belongs to the thread that called make().
namespace brevane::HelperProcess {

// The absolute path of the tool `name` in the helper search path (/usr/bin,
// then /bin), never through the application's own PATH: a program planted
// earlier in an inherited PATH must not stand in for a system tool. Empty when
// neither folder holds an executable of that name, or `name` is not a bare
// file name.
[[nodiscard]] QString locate(const QString &name);

// A new process, not started: `executable` as its program, `arguments` in
// order, and an environment of exactly PATH, HOME (Paths::home()) and LANG
// (the application's own LANG, read now, when it is acceptable). Standard
// input, output and error are left at QProcess's defaults.
//
// `executable` must be an absolute path (see locate()): a bare or relative
// name would be looked up through the inherited PATH or the working folder.
// Such a name is refused (logged): the process returned has no program, so
// starting it fails as any helper that cannot start does.
[[nodiscard]] std::unique_ptr<QProcess> make(const QString &executable, const QStringList &arguments);

// As make(), for a program that shows something in the user's session (an application, the opener
// of URLs): the helper environment plus the session's own variables it needs to reach the display,
// the bus, the runtime folder, and the folders where the desktop keeps its applications and their
// settings, each as this process has it.
[[nodiscard]] std::unique_ptr<QProcess> makeForSession(
    const QString &executable, const QStringList &arguments);

} // namespace brevane::HelperProcess
