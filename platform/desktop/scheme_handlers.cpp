#include "platform/desktop/scheme_handlers.h"

#include "platform/process/helper_process.h"

#include <QProcess>

namespace brevane::SchemeHandlers {

bool hasDefault(const QString &scheme)
{
    const std::unique_ptr<QProcess> query = HelperProcess::make(
        HelperProcess::locate(QStringLiteral("xdg-mime")),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    query->setStandardInputFile(QProcess::nullDevice());
    query->start();
    if (!query->waitForFinished(5000)) {
        query->kill();
        query->waitForFinished(1000);
        return false;
    }
    return query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0
        && !query->readAllStandardOutput().trimmed().isEmpty();
}

} // namespace brevane::SchemeHandlers
