#include "platform/files/atomic_file.h"

#include "platform/files/file_descriptor.h"
#include "platform/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::AtomicFile {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// An errno value, or EIO when the call left none.
int posixCode(int code)
{
    return code > 0 ? code : EIO;
}

// Creates `folder` and any missing parents, each new one at 0700. A folder that
// exists is taken as it is. 0 or errno.
int makeFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString prefix = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        prefix += QLatin1Char('/') + part;
        const QByteArray path = native(prefix);
        struct stat info = {};
        if (::stat(path.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
            continue;
        }
        if (::mkdir(path.constData(), kFolderMode) != 0) {
            const int code = errno;
            // Someone else may have made it in the meantime.
            if (code == EEXIST && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            return posixCode(code);
        }
    }
    return 0;
}

// Opens the destination's own folder for the *at calls, refusing a link. A
// descriptor, or -errno.
int openFolder(const QString &folder)
{
    const QByteArray path = native(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int code = posixCode(errno);
    // A link here fails as "not a folder" or as a loop depending on the
    // kernel's order of checks; either way it is the link that is refused.
    struct stat info = {};
    if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return -ELOOP;
    return -code;
}

std::function<int(int)> &folderSyncOverride()
{
    static std::function<int(int)> sync;
    return sync;
}

// Flushes the folder's entries (the new name) to disk. 0 or errno. A file system
// that cannot flush a folder says EINVAL, and there is nothing more to do on it.
// Only an interruption is tried again: after a reported write-back error Linux
// clears the error, so a second fsync() can succeed without the data being on
// disk, and counting that as durable would be a lie.
int syncFolder(int fd)
{
    for (;;) {
        const std::function<int(int)> &override = folderSyncOverride();
        if ((override ? override(fd) : ::fsync(fd)) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return errno == EINVAL ? 0 : posixCode(errno);
    }
}

// Writes all of `bytes`, across short writes and interruptions. 0 or errno.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return posixCode(errno);
        }
        if (written == 0)
            return EIO; // no progress and no reason: never loop on it
        at += written;
        left -= written;
    }
    return 0;
}

// Fills the temporary file and makes sure it is all on disk. 0 or errno.
int fill(FileDescriptor &file, const QByteArray &bytes)
{
    if (const int code = writeAll(file.get(), bytes))
        return code;
    // The mode asked for at creation passed through the umask.
    if (::fchmod(file.get(), kFileMode) != 0)
        return posixCode(errno);
    if (::fsync(file.get()) != 0)
        return posixCode(errno);
    // What is on disk is what the rename will publish: a short file never
    // replaces a good one, whatever a lower layer claimed.
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0)
        return posixCode(errno);
    if (info.st_size != bytes.size())
        return EIO;
    if (file.close() != 0)
        return posixCode(errno);
    return 0;
}

} // namespace

QString WriteError::description() const
{
    if (code == ELOOP && step == Step::folder)
        return QStringLiteral("its folder is a symbolic link, which Brevane does not write through");
    if (code == ELOOP && step == Step::target)
        return QStringLiteral("it is a symbolic link, which Brevane does not write through");
    return qt_error_string(code);
}

std::optional<WriteError> write(const QString &path, const QByteArray &bytes, FolderMode folderMode)
{
    using Step = WriteError::Step;
    const QFileInfo destination(path);
    const QByteArray name = native(destination.fileName());
    if (name.isEmpty())
        return WriteError {Step::target, EISDIR};
    const QString folderPath = destination.absolutePath();

    if (const int code = makeFolders(folderPath))
        return WriteError {Step::folder, code};
    const int opened = openFolder(folderPath);
    if (opened < 0)
        return WriteError {Step::folder, -opened};
    FileDescriptor folder(opened);

    if (folderMode == FolderMode::makePrivate) {
        struct stat info = {};
        if (::fstat(folder.get(), &info) != 0)
            return WriteError {Step::folder, posixCode(errno)};
        if ((info.st_mode & 07777) != kFolderMode && ::fchmod(folder.get(), kFolderMode) != 0)
            return WriteError {Step::folder, posixCode(errno)};
    }

    // rename() would replace a link rather than follow it, but a link at the
    // name is either planted or the user's own arrangement: neither is ours
    // to break.
    struct stat target = {};
    if (::fstatat(folder.get(), name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(target.st_mode))
        return WriteError {Step::target, ELOOP};

    const QByteArray temporary =
        "." + name + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() + ".tmp";
    FileDescriptor file(::openat(folder.get(), temporary.constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!file.valid())
        return WriteError {Step::create, posixCode(errno)};

    if (const int code = fill(file, bytes)) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return WriteError {Step::write, code};
    }
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0) {
        const int code = posixCode(errno);
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return WriteError {Step::rename, code};
    }
    // The rename is durable only once the folder is. Failing that, the save has
    // still happened: the file holds the new content and is read back as such,
    // so it is no failure to report, only a weaker promise to note.
    if (const int code = syncFolder(folder.get())) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane: saved %1, but its folder could not be flushed to disk (%2); "
                              "a power loss before the system writes it could bring back the previous "
                              "version")
                   .arg(path, qt_error_string(code));
    }
    return std::nullopt;
}

void setFolderSyncForTesting(std::function<int(int fd)> sync)
{
    folderSyncOverride() = std::move(sync);
}

} // namespace brevane::AtomicFile
