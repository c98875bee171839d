#include "app/base/config_files.h"

#include "platform/alerts/user_alerts.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::ConfigFiles {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString describe(int code)
{
    return qt_error_string(code);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// An errno value, or EIO when it is not one.
int posixCode(int code)
{
    return code > 0 ? code : EIO;
}

// Sets the mode of `name` in `folder` (a descriptor, or AT_FDCWD for a path)
// when it is of the wanted type, never through a symbolic link: the mode is
// changed on what was opened, not on whatever the name points at by then.
// Returns 0 or errno; ELOOP when `name` is a symbolic link.
int setModeNoFollow(int folder, const char *name, mode_t mode, mode_t wantedType)
{
    const int wrongType = wantedType == S_IFDIR ? ENOTDIR : EINVAL;
    FileDescriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.valid()) {
        struct stat info = {};
        if (::fstat(fd.get(), &info) != 0)
            return posixCode(errno);
        if ((info.st_mode & S_IFMT) != wantedType)
            return wrongType;
        return ::fchmod(fd.get(), mode) == 0 ? 0 : posixCode(errno);
    }
    const int openError = errno;
    if (openError != EACCES)
        return posixCode(openError);
    // The owner may change the mode of a file it may not read: check the type
    // without following, then change it with the no-follow form.
    struct stat info = {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return posixCode(errno);
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    if ((info.st_mode & S_IFMT) != wantedType)
        return wrongType;
    return ::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : posixCode(errno);
}

// Copies `source` to `copy`, which must not exist, through the one atomic
// write: private, complete or absent, never through a link planted at its
// name. 0 or errno.
int copyFile(const QString &source, const QString &copy)
{
    FileDescriptor from(::open(native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!from.valid())
        return posixCode(errno);
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return posixCode(errno);
        }
        bytes.append(buffer, got);
    }
    const std::optional<AtomicFile::WriteError> error = AtomicFile::write(copy, bytes);
    return error ? error->code : 0;
}

// Removes whatever is at `path` (a file, a link, an empty folder). 0 or errno.
int removeEntry(const QString &path)
{
    const QByteArray bytes = native(path);
    if (::unlink(bytes.constData()) == 0)
        return 0;
    if (errno == EISDIR && ::rmdir(bytes.constData()) == 0)
        return 0;
    return posixCode(errno);
}

// Paths already warned about this run; main thread only.
QSet<QString> &warnedPaths()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

QString directory()
{
    return Paths::configDirectory();
}

bool writeJSON(const QJsonObject &object, const QString &path, const std::weak_ptr<UserAlerts> &alerts)
{
    const std::optional<AtomicFile::WriteError> failure =
        AtomicFile::write(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!failure)
        return true;

    const QFileInfo destination(path);
    const QString error = failure->description();
    qCWarning(lcCards).noquote()
        << QStringLiteral("Brevane: FAILED to write %1: %2").arg(destination.fileName(), error);
    MainQueue::async([path, error, alerts] { showSaveFailure(path, error, alerts); });
    return false;
}

void ensurePrivateDirectory()
{
    const QString folder = directory();
    const QByteArray folderPath = native(folder);
    struct stat info = {};
    if (::lstat(folderPath.constData(), &info) != 0)
        return;

    const int code = setModeNoFollow(AT_FDCWD, folderPath.constData(), kFolderMode, S_IFDIR);
    if (code != 0) {
        const QString reason =
            code == ELOOP ? QStringLiteral("it is a symbolic link, which is left as it is") : describe(code);
        qCWarning(lcCards).noquote() << QStringLiteral("Brevane: could not make %1 private: %2")
                                            .arg(QFileInfo(folder).fileName(), reason);
        // A link is not followed into the files either.
        if (code == ELOOP)
            return;
    }

    FileDescriptor dir(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return; // a failed listing counts as empty
    const int listing = ::dup(dir.get());
    if (listing < 0)
        return;
    DIR *stream = ::fdopendir(listing);
    if (!stream) {
        ::close(listing);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(stream);

    for (const QByteArray &name : names) {
        struct stat entryInfo = {};
        if (::fstatat(dir.get(), name.constData(), &entryInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(entryInfo.st_mode))
            (void)setModeNoFollow(dir.get(), name.constData(), kFileMode, S_IFREG);
    }
}

void quarantineDamaged(
    const QString &path, const std::optional<QString> &error, const std::weak_ptr<UserAlerts> &alerts)
{
    const QString copy = path + QStringLiteral(".damaged");
    const QString fileName = QFileInfo(path).fileName();

    int code = 0;
    struct stat info = {};
    if (::lstat(native(copy).constData(), &info) == 0)
        code = removeEntry(copy);
    if (code == 0)
        code = copyFile(path, copy);
    const bool copied = code == 0;

    if (!copied) {
        qCWarning(lcCards).noquote()
            << QStringLiteral("Brevane: could not keep a copy of %1: %2").arg(fileName, describe(code));
    }
    QString line = QStringLiteral("Brevane: %1 exists but could not be read (%2); starting empty")
                       .arg(fileName, error.value_or(QStringLiteral("not valid JSON")));
    if (copied)
        line += QStringLiteral(", copy kept as ") + QFileInfo(copy).fileName();
    qCWarning(lcCards).noquote() << line;

    MainQueue::async([path, copied, copy, alerts] { warnDamaged(path, copied, copy, alerts); });
}

void warnDamaged(
    const QString &path, bool copied, const QString &copy, const std::weak_ptr<UserAlerts> &alerts)
{
    Q_ASSERT(MainQueue::isMainThread());
    if (warnedPaths().contains(path))
        return;
    warnedPaths().insert(path);

    const QString message = QStringLiteral("Brevane couldn't read ") + QFileInfo(path).fileName();
    const QString informative = copied
        ? QStringLiteral(
              "It may have been edited by hand or damaged, so Brevane is starting with these settings "
              "empty. Your file is kept unchanged at ")
            + copy + QStringLiteral(", and saving in Preferences won't touch that copy.")
        : QStringLiteral(
              "It may have been edited by hand or damaged, so Brevane is starting with these settings "
              "empty, and it couldn't make a copy. Back up ")
            + path + QStringLiteral(" before saving in Preferences, which replaces it.");
    showWarning(alerts, message, informative);
}

void showSaveFailure(const QString &path, const QString &error, const std::weak_ptr<UserAlerts> &alerts)
{
    Q_ASSERT(MainQueue::isMainThread());
    showWarning(alerts, QStringLiteral("Brevane couldn't save your settings"),
        QStringLiteral("Writing ") + QFileInfo(path).fileName() + QStringLiteral(" failed: ") + error);
}

} // namespace brevane::ConfigFiles
