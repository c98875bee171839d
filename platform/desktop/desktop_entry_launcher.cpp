/*
 * Turns an application id into a started program. launch() asks find() for the entry; find()
 * checks the id, reads the desktop file and resolves its command to an executable path, and
 * launch() then starts that path detached. An entry that has no command, or whose program cannot
 * be resolved, is still returned by find() with its name but no program, and launch() refuses it.
 */
#include "platform/desktop/desktop_entry_launcher.h"

#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/process/helper_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace brevane::DesktopEntryLauncher {
namespace {

// Far larger than any desktop entry; a bigger file is not one.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

// The id becomes part of a file path, so it must not be able to leave the applications folder:
// "org.gnome.Terminal" passes, "a/b" fails on the slash and "../x" already on its leading dot.
bool isPlainID(const QString &id)
{
    if (id.isEmpty() || id.size() > 255 || id.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : id) {
        // isLetterOrNumber() accepts letters of every script; the test against 128 narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> resolve(const QString &program)
{
    if (program.startsWith(QLatin1Char('/')))
        return isExecutableFile(program) ? std::optional(program) : std::nullopt;
    if (program.contains(QLatin1Char('/')))
        return std::nullopt; // relative to what? Never to our own working directory.
    // A bare name such as "foo" is tried as /usr/bin/foo, then as /bin/foo.
    for (const char *folder : {"/usr/bin/", "/bin/"}) {
        const QString path = QLatin1String(folder) + program;
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<Installed> find(const QString &id)
{
    if (!isPlainID(id))
        return std::nullopt;
    // "Org.Foo" is tried as Org.Foo.desktop, then as org.foo.desktop; the second is also reached
    // when the first file cannot be opened or is too large.
    for (const QString &name : {id, id.toLower()}) {
        const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
            QStringLiteral("applications/") + name + QStringLiteral(".desktop"));
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
            continue;
        const DesktopEntryLaunch::Entry entry =
            DesktopEntryLaunch::read(QString::fromUtf8(file.read(kMaxEntryBytes)), path);
        Installed installed {.path = path, .name = entry.name};
        if (entry.command) {
            // The command's first word is the program and the rest its arguments: "foo", "--new",
            // "x" leaves "--new", "x" as arguments.
            installed.program = resolve(entry.command->first());
            installed.arguments = entry.command->mid(1);
            installed.workingDirectory = entry.workingDirectory;
        }
        return installed;
    }
    return std::nullopt;
}

bool launch(const QString &id)
{
    const std::optional<Installed> installed = find(id);
    if (!installed || !installed->program) {
        qCWarning(lcPlatform, "Brevane open app: no desktop entry that starts \"%s\"", qUtf8Printable(id));
        return false;
    }
    std::unique_ptr<QProcess> process =
        HelperProcess::makeForSession(*installed->program, installed->arguments);
    process->setWorkingDirectory(installed->workingDirectory.value_or(Paths::home()));
    // The application outlives this call, so its streams go to the null device rather than staying
    // tied to those of this process.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Being detached, the application keeps running when the QProcess is destroyed at the end of
    // this function.
    if (!process->startDetached()) {
        qCWarning(lcPlatform, "Brevane open app: %s did not start (%s)", qUtf8Printable(*installed->program),
            qUtf8Printable(process->errorString()));
        return false;
    }
    return true;
}

} // namespace brevane::DesktopEntryLauncher
