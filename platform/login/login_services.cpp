/*
 * Installs, removes and checks the two ways of starting at login, keeping no record of its own:
 * status is read back from systemctl or from the autostart file. Unit work goes through
 * systemctl(), which runs one blocking command and returns a Run that callers turn into a status
 * or an error text. Registration writes the unit before telling the user manager, and removal
 * disables it before deleting it. loginCommand() stands apart and only picks a path.
 */
#include "platform/login/login_services.h"

#include "core/shell/login_unit.h"
#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "platform/process/helper_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace brevane {

using namespace Qt::StringLiterals;

LoginServices::~LoginServices() = default;

namespace {

// systemctl answers at once; a hung one must not freeze the application for long.
constexpr int kSystemctlWaitMs = 10000;

QString configHome()
{
    // An unset, empty or relative value falls back to ~/.config.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(xdg) ? xdg : Paths::home() + u"/.config"_s;
}

struct Run
{
    // Stays false when the program could not be launched. exitCode keeps -1 then, and also after a
    // timeout or crash, so a test for a non-zero code covers those cases too.
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QString error;
};

class SystemLoginServices final : public LoginServices
{
public:
    SystemLoginServices(QString executable, QString systemctl)
        : m_executable(std::move(executable))
        , m_systemctl(std::move(systemctl))
    { }

    QByteArray unitDefinition() const override
    {
        return LoginUnit::renderUnit(m_executable).value_or(QByteArray());
    }

    LoginServiceStatus unitStatus() override
    {
        const Run run = show();
        if (!run.started || run.exitCode != 0)
            return LoginServiceStatus::notFound;
        const LoginUnit::ShownState state = LoginUnit::parseShown(run.output);
        return state.unitFileState == u"enabled"_s ? LoginServiceStatus::enabled
                                                   : LoginServiceStatus::notRegistered;
    }

    std::optional<QString> registerUnit() override
    {
        // An empty definition means renderUnit() gave no unit for this path.
        if (unitDefinition().isEmpty())
            return u"systemd cannot start a program at "_s + m_executable;
        // Asked before anything is written, so a session without a user manager gets no unit file.
        // The exit code is not tested because systemctl also returns non-zero for a running but
        // degraded manager; the printed word decides.
        if (const Run probe = systemctl({u"is-system-running"_s});
            !probe.started || probe.output.isEmpty() || probe.output.trimmed() == "offline")
            return probe.error.isEmpty() ? u"no systemd user manager answers"_s : probe.error;
        if (const std::optional<AtomicFile::WriteError> error =
                AtomicFile::write(userUnitPath(), unitDefinition()))
            return u"could not write "_s + userUnitPath() + u": "_s + error->description();
        // The manager must reread its unit files before enable, or it could act on an older
        // definition.
        if (const Run reload = systemctl({u"daemon-reload"_s}); reload.exitCode != 0)
            return u"systemctl --user daemon-reload failed: "_s + reload.error;
        if (const Run enable = systemctl({u"enable"_s, LoginUnit::unitName.toString()}); enable.exitCode != 0)
            return u"systemctl --user enable failed: "_s + enable.error;
        return std::nullopt;
    }

    void unregisterUnit() override
    {
        if (!QFileInfo::exists(userUnitPath()))
            return;
        (void)systemctl({u"disable"_s, LoginUnit::unitName.toString()});
        // Deleted only after disable, which uses the unit file to find the links to remove.
        // Without --now, disable leaves a running instance alone.
        QFile::remove(userUnitPath());
        (void)systemctl({u"daemon-reload"_s});
    }

    JobCheck hasJob() override
    {
        const Run run = show();
        // No answer is kept apart from absent, so a caller does not take a silent manager for a
        // missing unit.
        if (!run.started || run.exitCode != 0)
            return JobCheck::unchecked;
        return LoginUnit::parseShown(run.output).hasCurrentJob() ? JobCheck::present : JobCheck::absent;
    }

    LoginServiceStatus loginItemStatus() override
    {
        QFile file(autostartEntryPath());
        if (!file.open(QIODevice::ReadOnly))
            return LoginServiceStatus::notRegistered;
        // Compared byte for byte: an entry for another executable path, or one edited by hand,
        // counts as not registered.
        return file.readAll() == LoginUnit::renderAutostartEntry(m_executable)
            ? LoginServiceStatus::enabled
            : LoginServiceStatus::notRegistered;
    }

    std::optional<QString> registerLoginItem() override
    {
        if (const std::optional<AtomicFile::WriteError> error =
                AtomicFile::write(autostartEntryPath(), LoginUnit::renderAutostartEntry(m_executable)))
            return u"could not write "_s + autostartEntryPath() + u": "_s + error->description();
        return std::nullopt;
    }

    void unregisterLoginItem() override { QFile::remove(autostartEntryPath()); }

private:
    Run show()
    {
        return systemctl({u"show"_s, u"-p"_s, u"LoadState,UnitFileState,NeedDaemonReload"_s,
            LoginUnit::unitName.toString()});
    }

    Run systemctl(QStringList arguments)
    {
        // Can block for up to 30 seconds: 10 to start, 10 to finish and 10 more after a kill.
        Run run;
        if (m_systemctl.isEmpty()) {
            run.error = u"systemctl is not installed in /usr/bin or /bin"_s;
            return run;
        }
        arguments.prepend(u"--user"_s);
        const std::unique_ptr<QProcess> process = HelperProcess::make(m_systemctl, arguments);
        // The user manager is found through the session's runtime folder and bus, which the helper
        // environment leaves out.
        QProcessEnvironment environment = process->processEnvironment();
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        // Only variables that are set are copied, so an unset one is not passed on as an empty
        // value.
        for (const QString &name :
            {u"XDG_RUNTIME_DIR"_s, u"DBUS_SESSION_BUS_ADDRESS"_s, u"XDG_CONFIG_HOME"_s}) {
            if (own.contains(name))
                environment.insert(name, own.value(name));
        }
        process->setProcessEnvironment(environment);
        process->start();
        if (!process->waitForStarted(kSystemctlWaitMs)) {
            run.error = process->errorString();
            return run;
        }
        run.started = true;
        if (!process->waitForFinished(kSystemctlWaitMs)) {
            process->kill();
            // Waits for the killed process to end, since a QProcess must not be destroyed while
            // its program runs.
            process->waitForFinished(kSystemctlWaitMs);
            run.error = u"systemctl did not answer"_s;
            return run;
        }
        // After a crash exitCode() has no meaning, so -1 stands in for it.
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.output = process->readAllStandardOutput();
        run.error = QString::fromUtf8(process->readAllStandardError()).trimmed();
        return run;
    }

    QString m_executable;
    QString m_systemctl;
};

} // namespace

QString loginCommand(const QString &program)
{
    const QFileInfo self(program);
    const QFileInfo launcher(self.absolutePath() + u"/brevane"_s);
    // A program that is itself the launcher is returned unchanged, without looking for a command
    // in bin.
    if (!launcher.isFile() || !launcher.isExecutable()
        || launcher.absoluteFilePath() == self.absoluteFilePath())
        return program;
    QDir prefix(self.absolutePath());
    // Two steps up lead from the program's folder to the prefix: /usr/libexec/brevane,
    // /usr/libexec, /usr, which gives /usr/bin/brevane.
    if (prefix.cdUp() && prefix.cdUp()) {
        const QFileInfo command(prefix.absoluteFilePath(u"bin/brevane"_s));
        // Links are resolved on both sides, so an unrelated bin/brevane is not chosen.
        if (command.isExecutable() && command.canonicalFilePath() == launcher.canonicalFilePath())
            return command.absoluteFilePath();
    }
    return launcher.absoluteFilePath();
}

QString userUnitPath()
{
    return configHome() + u"/systemd/user/"_s + LoginUnit::unitName.toString();
}

QString autostartEntryPath()
{
    return configHome() + u"/autostart/"_s + LoginUnit::autostartName.toString();
}

std::unique_ptr<LoginServices> makeSystemLoginServices(const QString &executable, const QString &systemctl)
{
    return std::make_unique<SystemLoginServices>(
        executable, systemctl.isEmpty() ? HelperProcess::locate(u"systemctl"_s) : systemctl);
}

} // namespace brevane
