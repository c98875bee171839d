#include "tests/fakes/small_tmpfs.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace brevane {
namespace {

const char kFiller[] = "/filler";

QString errorText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return whole;
}

// Gives this thread a mount namespace of its own, once. Empty, or why not.
QString privateMountNamespace()
{
    thread_local QString result = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            if (errno != EPERM)
                return errorText("unshare(CLONE_NEWNS)");
            // Not root: a user namespace of our own maps us to root in it. The
            // kernel allows that only to a process with a single thread.
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return errorText("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
            if (!writeText("/proc/self/setgroups", "deny")
                || !writeText(
                    "/proc/self/uid_map", QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1")
                || !writeText(
                    "/proc/self/gid_map", QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1"))
                return errorText("mapping the user namespace");
        }
        // Nothing mounted here may reach the namespace the thread came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errorText("making / private");
        return QString();
    }();
    return result;
}

} // namespace

SmallTmpfs::SmallTmpfs(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    m_whyNot = privateMountNamespace();
    if (!m_whyNot.isEmpty())
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
            options.constData())
        != 0) {
        m_whyNot = errorText("mounting a tmpfs");
        return;
    }
    m_mounted = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill()
{
    const QByteArray filler = QFile::encodeName(path()) + kFiller;
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then smaller ones into what is left of the last page.
    const QByteArray block(64 * 1024, 'f');
    for (qsizetype piece = block.size(); piece >= 1; piece /= 2) {
        while (::write(fd, block.constData(), size_t(piece)) == piece) { }
    }
    const bool full = ::write(fd, "f", 1) < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallTmpfs::drain()
{
    ::unlink((QFile::encodeName(path()) + kFiller).constData());
}

} // namespace brevane
