#include "platform/files/shelf_folder.h"

#include "core/media/shelf_rules.h"
#include "platform/files/file_descriptor.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brevane::ShelfFolder {

namespace {

// A refusal: the caller shows the generic sentence.
constexpr int kRefused = 0;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Removes `name` under the open folder `parent`, never following a link.
bool removeAt(int parent, const char *name)
{
    struct stat info
    { };
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parent, name, 0) == 0;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    for (const QByteArray &child : names)
        removeAt(::dirfd(dir), child.constData());
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void keepTimes(int fd, const char *path, const struct stat &source)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (fd >= 0)
        ::futimens(fd, times);
    else
        ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}

// Bytes copied between two write-outs of the copy.
constexpr size_t kSlice = size_t(8) << 20;

// Starts writing out the slice just copied and waits for the one before it,
// then drops that one from the page cache. A large copy thus keeps at most two
// slices of unwritten data in memory: left to itself it fills the page cache
// with a gigabyte of it, and the kernel then makes every writer on the machine
// wait, while the reclaim competes with everyone for the CPU.
class WriteOut
{
public:
    explicit WriteOut(int fd)
        : m_fd(fd)
    { }

    void copied(off_t length)
    {
        ::sync_file_range(m_fd, m_end, length, SYNC_FILE_RANGE_WRITE);
        if (m_end > m_start) {
            const off_t previous = m_end - m_start;
            ::sync_file_range(m_fd, m_start, previous,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(m_fd, m_start, previous, POSIX_FADV_DONTNEED);
        }
        m_start = m_end;
        m_end += length;
    }

private:
    int m_fd;
    off_t m_start = 0;
    off_t m_end = 0;
};

// Copies through a buffer of ours, for files the kernel will not copy itself
// (another kind of file system, files that report no size).
int copyByReading(int in, int out, WriteOut &writeOut)
{
    std::vector<char> buffer(kSlice);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
        writeOut.copied(got);
    }
}

// Copies one regular file's bytes into `target`, which must not exist yet.
// The kernel copies them (no trip through this process's memory), a slice at
// a time.
int copyFile(const QByteArray &source, const QByteArray &target, const struct stat &info)
{
    FileDescriptor in(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid())
        return errno;
    FileDescriptor out(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
    if (!out.valid())
        return errno;
    WriteOut writeOut(out.get());
    for (off_t copied = 0;;) {
        const ssize_t got = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, kSlice, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing copied yet: the kernel declined (another kind of file system,
        // or a file such as those of /proc that claims to be empty).
        const bool declined = copied == 0
            && ((got < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS))
                || (got == 0 && info.st_size > 0));
        if (declined) {
            if (const int error = copyByReading(in.get(), out.get(), writeOut))
                return error;
            break;
        }
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        copied += got;
        writeOut.copied(got);
    }
    keepTimes(out.get(), nullptr, info);
    if (out.close() != 0)
        return errno;
    return 0;
}

// Copies `source` (any kind) to `target`; returns an errno, kRefused with
// `refused` set, or 0 with `refused` clear.
int copyAny(const QByteArray &source, const QByteArray &target, bool &refused)
{
    struct stat info
    { };
    if (::lstat(source.constData(), &info) != 0)
        return errno;
    if (S_ISREG(info.st_mode))
        return copyFile(source, target, info);
    if (S_ISLNK(info.st_mode)) {
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(source.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            return errno;
        link.truncate(length);
        if (::symlink(link.constData(), target.constData()) != 0)
            return errno;
        keepTimes(-1, target.constData(), info);
        return 0;
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(target.constData(), (info.st_mode & 0777) | S_IRWXU) != 0)
            return errno;
        const int fd = ::open(source.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        // The directory stream owns the descriptor from here on.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        std::vector<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray child(entry->d_name);
            if (child != "." && child != "..")
                names.push_back(child);
        }
        ::closedir(dir);
        for (const QByteArray &child : names) {
            const int error = copyAny(source + '/' + child, target + '/' + child, refused);
            if (error != 0 || refused)
                return error;
        }
        keepTimes(-1, target.constData(), info);
        return 0;
    }
    refused = true;
    return kRefused;
}

// The shelf folder itself, opened without following a link in its place: a
// link there (to wherever) or a file fails with ENOTDIR. Every read,
// write and deletion of the shelf goes through this descriptor, so nothing
// outside the shelf is ever touched, even if the folder is swapped meanwhile.
FileDescriptor openShelf(const QString &folder)
{
    return FileDescriptor(
        ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The path of `name` inside the folder open as `fd`, resolved through that
// descriptor rather than through the folder's path.
QByteArray inside(const FileDescriptor &fd, const QByteArray &name)
{
    return "/proc/self/fd/" + QByteArray::number(fd.get()) + '/' + name;
}

// A link dropped on its own whose target is relative names a file next to it;
// copied as a link it would name something else in the shelf. Such a link is
// replaced by the path of what it names (an error when that is gone).
int resolvedSource(const QByteArray &source, QByteArray &resolved)
{
    resolved = source;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(source.constData(), link.data(), size_t(link.size()));
    if (length <= 0 || link.at(0) == '/')
        return 0;
    char *real = ::realpath(source.constData(), nullptr);
    if (!real)
        return errno;
    resolved = QByteArray(real);
    std::free(real);
    return 0;
}

// True when `folder` is `source` or lies inside it.
bool holds(const QString &source, const QString &folder)
{
    char *sourceReal = ::realpath(encoded(source).constData(), nullptr);
    char *folderReal = ::realpath(encoded(folder).constData(), nullptr);
    bool inside = false;
    if (sourceReal && folderReal) {
        const QByteArray s(sourceReal);
        const QByteArray f(folderReal);
        inside = f == s || f.startsWith(s.endsWith('/') ? s : s + '/');
    }
    std::free(sourceReal);
    std::free(folderReal);
    return inside;
}

} // namespace

CopyResult copyInto(const QString &folder, const QString &source)
{
    CopyResult result;
    const FileDescriptor shelf = openShelf(folder);
    if (!shelf.valid()) {
        result.error = errno;
        return result;
    }
    QByteArray from;
    if (const int error = resolvedSource(encoded(source), from)) {
        result.error = error;
        return result;
    }
    struct stat info
    { };
    if (::lstat(from.constData(), &info) != 0) {
        result.error = errno;
        return result;
    }
    if (S_ISDIR(info.st_mode) && holds(QFile::decodeName(from), folder))
        return result;

    const QByteArray temporaryName =
        QByteArray(kTemporaryPrefix) + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    const QByteArray temporary = inside(shelf, temporaryName);
    bool refused = false;
    const int error = copyAny(from, temporary, refused);
    if (error != 0 || refused) {
        removeAt(shelf.get(), temporaryName.constData());
        result.error = error;
        return result;
    }

    // The name is chosen now; another copy may take it first, so the rename
    // never replaces and tries the next name instead.
    QString name = source.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    const auto taken = [&](const QString &candidate) {
        struct stat existing
        { };
        return ::fstatat(shelf.get(), encoded(candidate).constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString stored = ShelfRules::uniqueName(name, taken);
        if (::renameat2(shelf.get(), temporaryName.constData(), shelf.get(), encoded(stored).constData(),
                RENAME_NOREPLACE)
            == 0) {
            result.ok = true;
            result.storedName = stored;
            return result;
        }
        if (errno != EEXIST) {
            result.error = errno;
            break;
        }
    }
    removeAt(shelf.get(), temporaryName.constData());
    if (result.error == 0)
        result.error = EEXIST;
    return result;
}

int check(const QString &folder)
{
    return openShelf(folder).valid() ? 0 : errno;
}

QList<Entry> list(const QString &folder)
{
    QList<Entry> entries;
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return entries;
    // The directory stream owns the descriptor from here on.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || name.startsWith(kTemporaryPrefix))
            continue;
        Entry row {QFile::decodeName(name), {}};
        struct stat info
        { };
        if (::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            row.directory = S_ISDIR(info.st_mode);
            row.modified = QDateTime::fromMSecsSinceEpoch(
                qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
        }
        entries.append(row);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.modified.isValid() != b.modified.isValid())
            return a.modified.isValid();
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name < b.name;
    });
    return entries;
}

bool remove(const QString &folder, const QString &name)
{
    if (!plainName(name))
        return false;
    const FileDescriptor shelf = openShelf(folder);
    if (!shelf.valid())
        return false;
    return removeAt(shelf.get(), encoded(name).constData());
}

} // namespace brevane::ShelfFolder
