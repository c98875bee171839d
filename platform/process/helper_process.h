#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// Builds every helper process the application runs (osascript, launchctl and
// the other tools) with the small environment of HelperEnvironment instead of
// the one the application inherited. Callers attach their pipes, start the
// process and own it; it belongs to the thread that called make().
namespace brevane::HelperProcess {

// A new process, not started: `executable` as its program, `arguments` in
// order, and an environment of exactly PATH, HOME (Paths::home()) and LANG
// (the application's own LANG, read now, when it is acceptable). Standard
// input, output and error are left at QProcess's defaults.
[[nodiscard]] std::unique_ptr<QProcess> make(const QString &executable, const QStringList &arguments);

} // namespace brevane::HelperProcess
