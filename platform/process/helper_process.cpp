#include "platform/process/helper_process.h"

#include "core/cards/helper_environment.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtGlobal>

#include <optional>

namespace brevane::HelperProcess {
namespace {

// What a desktop program needs of the session and the helper environment leaves out. The data and
// config folders are where the desktop finds the applications (a browser installed as a Flatpak
// among them) and the user's choice of default ones.
constexpr const char *kSessionVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_DATA_HOME",
    "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};

} // namespace

QString locate(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // Searched only in the listed folders: QStandardPaths reads PATH only when given none.
    const QStringList folders = HelperEnvironment::path.toString().split(QLatin1Char(':'));
    return QStandardPaths::findExecutable(name, folders);
}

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
    // QProcess looks a bare name up through this process's own PATH (not the
    // helper's) and a relative one from the working folder: either could start
    // a program someone planted there.
    if (QDir::isAbsolutePath(executable)) {
        process->setProgram(executable);
    } else {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane: refused to start the helper \"")
                + executable + QStringLiteral("\": not an absolute path");
    }
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    return process;
}

std::unique_ptr<QProcess> makeForSession(const QString &executable, const QStringList &arguments)
{
    std::unique_ptr<QProcess> process = make(executable, arguments);
    QProcessEnvironment environment = process->processEnvironment();
    for (const char *name : kSessionVariables) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    process->setProcessEnvironment(environment);
    return process;
}

} // namespace brevane::HelperProcess
