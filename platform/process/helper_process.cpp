#include "platform/process/helper_process.h"

#include "core/cards/helper_environment.h"
#include "platform/paths/paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtGlobal>

#include <optional>

namespace brevane::HelperProcess {

std::unique_ptr<QProcess> make(const QString &executable, const QStringList &arguments)
{
    const std::optional<QString> lang =
        qEnvironmentVariableIsSet("LANG") ? std::optional(qEnvironmentVariable("LANG")) : std::nullopt;

    // Built from empty, not from the system environment: nothing else may reach the tool.
    QProcessEnvironment environment;
    const QMap<QString, QString> minimal = HelperEnvironment::minimal(Paths::home(), lang);
    for (auto it = minimal.cbegin(); it != minimal.cend(); ++it)
        environment.insert(it.key(), it.value());

    auto process = std::make_unique<QProcess>();
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    return process;
}

} // namespace brevane::HelperProcess
