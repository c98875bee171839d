/*
 * Hands one URL to a detached xdg-open. The result tells only whether that program started, since
 * nothing waits for it or reads its exit code.
 */
#include "platform/desktop/url_opener_xdg_open.h"

#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/process/helper_process.h"

#include <QProcess>

namespace brevane {

bool XdgOpenUrlOpener::openAllowed(const QUrl &url)
{
    const QString program = HelperProcess::locate(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        qCWarning(lcPlatform, "Brevane open: xdg-open is not installed (package xdg-utils)");
        return false;
    }
    // Encoded: the URL is one argument whatever it holds, and xdg-open reads a file: URL as its path.
    const std::unique_ptr<QProcess> process =
        HelperProcess::makeForSession(program, {url.toString(QUrl::FullyEncoded)});
    // The child outlives this call, so it gets its own folder and null streams and does not hold
    // on to this process's current directory or terminal.
    process->setWorkingDirectory(Paths::home());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Detached, the child keeps running when the QProcess object is destroyed on return.
    if (!process->startDetached()) {
        qCWarning(
            lcPlatform, "Brevane open: xdg-open did not start (%s)", qUtf8Printable(process->errorString()));
        return false;
    }
    return true;
}

} // namespace brevane
