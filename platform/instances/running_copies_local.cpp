#include "platform/instances/running_copies_local.h"

#include "platform/instances/direct_handover.h"
#include "platform/instances/handover_protocol.h"
#include "platform/instances/socket_lines.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace brevane {
namespace {

// The launcher speaks to the copies without this class: both must hold the same limit.
static_assert(DirectHandover::kMaxLineBytes == std::size_t(LocalSocketRunningCopies::kMaxLineBytes));

constexpr qsizetype kReadChunk = 4096;
// Bytes taken from one connection per wake-up, so that a client that keeps
// sending cannot hold the main thread.
constexpr qsizetype kReadPerWake = 64 * 1024;
constexpr int kAcceptsPerWake = 32;
constexpr int kBacklog = 16;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Creates the missing folders above `folder` for this user alone, as the
// base-directory convention asks of the ones under the home folder.
void makeParents(const QByteArray &folder)
{
    for (qsizetype slash = folder.indexOf('/', 1); slash > 0; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray parent = folder.left(slash);
        if (::mkdir(parent.constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

// The socket folder must be ours alone: whoever can write there could stand in
// for a running copy, and whoever can read it learns our process ids.
bool folderIsUsable(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto refuse = [&](const QString &reason) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: not using the folder ") + folder
                + QStringLiteral(": ") + reason;
        return false;
    };
    if (!folder.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("not an absolute path"));
    makeParents(path);
    if (::mkdir(path.constData(), 0700) == 0) {
        // mkdir honours the umask, which may have taken bits we need.
        if (::chmod(path.constData(), 0700) != 0)
            return refuse(errorText(errno));
    } else if (errno != EEXIST) {
        return refuse(errorText(errno));
    }
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return refuse(errorText(errno));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("owned by another user"));
    if ((info.st_mode & 077) != 0)
        return refuse(QStringLiteral("open to other users"));
    return true;
}

QString lockPath(const QString &folder)
{
    return folder + QStringLiteral("/launch.lock");
}

// An exclusive hold on the folder's launch lock for as long as it lives, or
// none (logged) when the lock could not be taken in time.
class LaunchLock
{
public:
    explicit LaunchLock(const QString &folder)
    {
        const QString path = lockPath(folder);
        const auto fail = [&](const QString &reason) {
            qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: no launch lock at ") + path
                    + QStringLiteral(": ") + reason;
            closeFd(m_fd);
        };
        m_fd = ::open(QFile::encodeName(path).constData(),
            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (m_fd < 0) {
            fail(errorText(errno));
            return;
        }
        struct stat info = {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            fail(QStringLiteral("not a file of this user"));
            return;
        }
        // The holder only lists the others and listens, in milliseconds; a
        // short poll keeps the wait bounded where flock alone would not.
        const QDeadlineTimer deadline(LocalSocketRunningCopies::kLockWaitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                fail(errorText(errno));
                return;
            }
            if (deadline.hasExpired()) {
                fail(QStringLiteral("another copy held it too long"));
                return;
            }
            ::usleep(5000);
        }
    }
    ~LaunchLock() { closeFd(m_fd); }
    LaunchLock(const LaunchLock &) = delete;
    LaunchLock &operator=(const LaunchLock &) = delete;

    [[nodiscard]] bool held() const { return m_fd >= 0; }

    // Names `processId` as the copy that joined last.
    void recordNewest(qint64 processId)
    {
        const QByteArray text = QByteArray::number(processId) + '\n';
        if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0
            || ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) != ssize_t(text.size())) {
            qCDebug(lcPlatform).noquote()
                << QStringLiteral("Brevane instances: could not record the newest copy");
        }
    }

private:
    int m_fd = -1;
};

// The copy that joined last, as the launch lock's file names it.
std::optional<qint64> recordedNewest(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(lockPath(folder)).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    char text[24] = {};
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(text, n).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (bytes.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

struct PeerIdentity
{
    qint64 processId = 0;
    uint userId = 0;
};

std::optional<PeerIdentity> peerIdentity(int fd)
{
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return std::nullopt;
    return PeerIdentity {credentials.pid, credentials.uid};
}

// "instance-<pid>.sock" with a plain decimal pid, nothing else.
std::optional<qint64> processIdFromName(const QString &name)
{
    static const QString prefix = QStringLiteral("instance-");
    static const QString suffix = QStringLiteral(".sock");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return std::nullopt;
    const QStringView digits =
        QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.isEmpty() || digits.size() > 10 || digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qint64 pid = digits.toLongLong();
    if (pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return pid;
}

QString socketName(qint64 processId)
{
    return QStringLiteral("instance-") + QString::number(processId) + QStringLiteral(".sock");
}

struct Candidate
{
    QString path;
    qint64 processId = 0;
    qint64 modified = 0;
};

// Sockets of other copies, newest first: the newest copy is the one that takes
// over from the rest, so it is the one that stays. The copy the launch lock
// names comes first; file times only order the rest, being too coarse to part
// copies that joined within a few milliseconds.
QList<Candidate> candidates(const QString &folder, qint64 ownProcessId)
{
    QList<Candidate> found;
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("instance-*.sock")}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const auto pid = processIdFromName(name);
        if (!pid || *pid == ownProcessId)
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        found.append({path, *pid, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
    }
    const qint64 newest = recordedNewest(folder).value_or(0);
    std::stable_sort(found.begin(), found.end(), [newest](const Candidate &a, const Candidate &b) {
        if ((a.processId == newest) != (b.processId == newest))
            return a.processId == newest;
        return a.modified > b.modified;
    });
    return found;
}

// A connected socket to the copy `candidate` names, or -1. A socket nobody
// listens on is left over from a copy that ended without removing it: it is
// removed, unless it was replaced in the meantime.
int connectTo(const Candidate &candidate, uint peerUserId)
{
    sockaddr_un address;
    if (!socketAddress(candidate.path, address))
        return -1;
    struct stat before = {};
    if (::lstat(address.sun_path, &before) != 0 || !S_ISSOCK(before.st_mode))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        closeFd(fd);
        struct stat now = {};
        if (error == ECONNREFUSED && ::lstat(address.sun_path, &now) == 0 && now.st_dev == before.st_dev
            && now.st_ino == before.st_ino) {
            ::unlink(address.sun_path);
            qCDebug(lcPlatform).noquote()
                << QStringLiteral("Brevane instances: removed the stale socket ") + candidate.path;
        }
        return -1;
    }
    const auto peer = peerIdentity(fd);
    if (!peer || peer->userId != peerUserId || peer->processId != candidate.processId) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: ignoring ") + candidate.path
                + QStringLiteral(": its listener is not the copy its name gives");
        closeFd(fd);
        return -1;
    }
    return fd;
}

// A URL may not hold control characters (RFC 3986), and a line break would end
// the request early and let the rest pass for a request of its own: they go
// percent-encoded, as a tolerant URL parser would take them anyway.
QByteArray encodedForRequest(const QString &url)
{
    QByteArray out;
    const QByteArray utf8 = url.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out.append('%');
            out.append(QByteArray::number(byte, 16).rightJustified(2, '0').toUpper());
        } else {
            out.append(c);
        }
    }
    return out;
}

// Another copy reached over its socket. The connection stays open for as long
// as this handle lives: the copy's end closing it is how its exit shows, and an
// open connection proves the process id still belongs to that copy.
class SocketRunningCopy final : public RunningCopy
{
public:
    SocketRunningCopy(int fd, qint64 processId)
        : m_fd(fd)
        , m_processId(processId)
    { }
    ~SocketRunningCopy() override { closeFd(m_fd); }
    SocketRunningCopy(const SocketRunningCopy &) = delete;
    SocketRunningCopy &operator=(const SocketRunningCopy &) = delete;

    [[nodiscard]] qint64 processIdentifier() const override { return m_processId; }

    void terminate() override
    {
        if (m_fd < 0)
            return;
        static constexpr char kQuit[] = "quit\n";
        // Never waits: a copy whose socket buffer is full is not reading, and the
        // forced end deals with it.
        (void)::send(m_fd, kQuit, sizeof(kQuit) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    [[nodiscard]] bool isTerminated() override
    {
        if (m_fd < 0)
            return true;
        // Replies are read and dropped; a peer that keeps writing is alive.
        char chunk[512];
        for (int round = 0; round < 128; ++round) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            closeFd(m_fd);
            return true;
        }
        return false;
    }

    void forceTerminate() override
    {
        if (isTerminated())
            return;
        if (::kill(pid_t(m_processId), SIGKILL) != 0) {
            qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: could not end process ")
                    + QString::number(m_processId) + QStringLiteral(": ") + errorText(errno);
        }
    }

private:
    int m_fd = -1;
    qint64 m_processId = 0;
};

// A reply goes out whole in one send or not at all: a client that does not read gets no buffer here.
bool sendReply(int fd, std::string_view reply)
{
    return ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(reply.size());
}

} // namespace

struct LocalSocketRunningCopies::Connection
{
    Connection(int descriptor, quint64 number, LocalSocketRunningCopies *owner)
        : fd(descriptor)
        , id(number)
        , notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, owner))
        , deadline(new QTimer(owner))
    {
        deadline->setSingleShot(true);
        deadline->setInterval(kLineDeadlineMs);
    }
    ~Connection()
    {
        // These may be in the middle of emitting; they go once control is back
        // in the event loop.
        notifier->setEnabled(false);
        notifier->deleteLater();
        deadline->stop();
        deadline->deleteLater();
        closeFd(fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd = -1;
    quint64 id = 0;
    QSocketNotifier *notifier = nullptr;
    QTimer *deadline = nullptr;
    QByteArray buffer;
    bool toldUnknown = false;
};

LocalSocketRunningCopies::LocalSocketRunningCopies(const QString &folder, qint64 processId, QObject *parent)
    : RunningCopies(parent)
    , m_folder(folder)
    , m_processId(processId)
    , m_peerUserId(::geteuid())
{ }

LocalSocketRunningCopies::~LocalSocketRunningCopies()
{
    m_connections.clear();
    if (m_listenFd >= 0) {
        m_listenNotifier->setEnabled(false);
        closeFd(m_listenFd);
        // Only the socket this object made: a later copy may have taken the name.
        const QByteArray path = QFile::encodeName(socketPath());
        struct stat info = {};
        if (::lstat(path.constData(), &info) == 0 && info.st_dev == m_socketDevice
            && info.st_ino == m_socketInode)
            ::unlink(path.constData());
    }
}

QString LocalSocketRunningCopies::socketPath() const
{
    return m_folder + QLatin1Char('/') + socketName(m_processId);
}

bool LocalSocketRunningCopies::listen()
{
    if (m_listenFd >= 0)
        return true;
    if (!folderIsUsable(m_folder))
        return false;
    const QString path = socketPath();
    const auto fail = [&](int error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: could not listen on ") + path
                + QStringLiteral(": ") + errorText(error);
        closeFd(m_listenFd);
        return false;
    };
    sockaddr_un address;
    if (!socketAddress(path, address))
        return fail(ENAMETOOLONG);
    // No other process can have our id, so a socket of that name is a leftover
    // of an earlier process that had it.
    if (::unlink(address.sun_path) != 0 && errno != ENOENT)
        return fail(errno);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return fail(errno);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
        return fail(errno);
    struct stat info = {};
    if (::lstat(address.sun_path, &info) != 0 || ::listen(m_listenFd, kBacklog) != 0) {
        const int error = errno;
        ::unlink(address.sun_path);
        return fail(error);
    }
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(
        m_listenNotifier, &QSocketNotifier::activated, this, &LocalSocketRunningCopies::acceptConnections);
    return true;
}

void LocalSocketRunningCopies::acceptConnections()
{
    for (int round = 0; round < kAcceptsPerWake; ++round) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const auto peer = peerIdentity(fd);
        if (!peer || peer->userId != m_peerUserId) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("Brevane instances: refused a connection of user ")
                    + (peer ? QString::number(peer->userId) : QStringLiteral("unknown"));
            closeFd(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>(fd, ++m_nextConnectionId, this);
        const quint64 id = connection->id;
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, id] {
            if (Connection *found = find(id))
                readFrom(found);
        });
        connect(connection->deadline, &QTimer::timeout, this, [this, id] {
            if (Connection *found = find(id))
                drop(found, "a request did not end in time");
        });
        m_connections.push_back(std::move(connection));
    }
}

LocalSocketRunningCopies::Connection *LocalSocketRunningCopies::find(quint64 id) const
{
    for (const auto &connection : m_connections) {
        if (connection->id == id)
            return connection.get();
    }
    return nullptr;
}

void LocalSocketRunningCopies::drop(Connection *connection, const char *reason)
{
    if (reason) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane instances: closed a connection: ") + QLatin1String(reason);
    }
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [connection](const auto &owned) { return owned.get() == connection; });
    if (found != m_connections.end())
        m_connections.erase(found);
}

void LocalSocketRunningCopies::readFrom(Connection *connection)
{
    QList<QByteArray> lines;
    qsizetype taken = 0;
    bool closed = false;
    while (taken < kReadPerWake) {
        char chunk[kReadChunk];
        const ssize_t n = ::recv(connection->fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            closed = true;
            break;
        }
        taken += n;
        connection->buffer.append(chunk, n);
        qsizetype start = 0;
        for (qsizetype end = connection->buffer.indexOf('\n'); end >= 0;
             end = connection->buffer.indexOf('\n', start)) {
            if (end - start >= kMaxLineBytes) {
                drop(connection, "a request line is too long");
                return;
            }
            lines.append(connection->buffer.mid(start, end - start));
            start = end + 1;
        }
        connection->buffer.remove(0, start);
        if (connection->buffer.size() >= kMaxLineBytes) {
            drop(connection, "a request line is too long");
            return;
        }
    }

    // A begun line must end in time; a quiet connection may stay.
    if (connection->buffer.isEmpty())
        connection->deadline->stop();
    else if (!connection->deadline->isActive())
        connection->deadline->start();

    // Handlers may run an event loop of their own: no reads on this connection
    // until its lines are handled, in order.
    const quint64 id = connection->id;
    connection->notifier->setEnabled(false);
    for (const QByteArray &line : std::as_const(lines)) {
        if (!handleLine(id, line))
            return;
    }
    connection = find(id);
    if (!connection)
        return;
    if (closed)
        drop(connection, nullptr);
    else
        connection->notifier->setEnabled(true);
}

bool LocalSocketRunningCopies::handleLine(quint64 id, const QByteArray &line)
{
    Connection *connection = find(id);
    if (!connection)
        return false;
    if (line == "quit") {
        const bool replied = sendReply(connection->fd, "ok\n");
        const QPointer<LocalSocketRunningCopies> self(this);
        Q_EMIT quitRequested();
        return self && servesAfterReply(id, replied);
    }

    // "open <id> <url>"
    const QByteArrayView view(line);
    const qsizetype idEnd = 5 + qsizetype(HandoverProtocol::kIdLength);
    QString url;
    bool isOpen = view.startsWith("open ") && view.size() > idEnd + 1 && view[idEnd] == ' '
        && HandoverProtocol::isId(std::string_view(line.constData() + 5, HandoverProtocol::kIdLength));
    if (isOpen) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        url = decoder.decode(view.sliced(idEnd + 1));
        isOpen = !decoder.hasError();
    }
    if (!isOpen) {
        if (!connection->toldUnknown) {
            connection->toldUnknown = true;
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("Brevane instances: ignored an unknown request");
        }
        return true;
    }
    const QByteArray handoverId = line.sliced(5, qsizetype(HandoverProtocol::kIdLength));

    // A URL handed over again (its first answer was lost on the way) is answered again, not opened.
    const auto remembered = m_answered.constFind(handoverId);
    const bool again = remembered != m_answered.cend();
    Verdict verdict;
    if (again) {
        verdict.answer = *remembered;
    } else if (judgeURL) {
        verdict = judgeURL(url);
    } else {
        verdict.answer = Handover(Handover::refused, QStringLiteral("nothing here opens URLs"));
    }
    HandoverProtocol::Answer::Kind kind = HandoverProtocol::Answer::Kind::shown;
    if (verdict.answer.kind == Handover::held)
        kind = HandoverProtocol::Answer::Kind::held;
    else if (verdict.answer.kind != Handover::taken)
        kind = HandoverProtocol::Answer::Kind::refused;
    const std::string answer = HandoverProtocol::answerLine(kind, verdict.answer.text.toStdString());
    // A sender that stopped waiting (this copy was stopped or busy) is handing the URL over again
    // with the same id: it opens here, once, whether or not this answer reaches it.
    const bool replied = sendReply(connection->fd, answer);
    if (!again) {
        remember(handoverId, verdict.answer);
        if (verdict.open) {
            const QPointer<LocalSocketRunningCopies> self(this);
            verdict.open();
            if (!self)
                return false;
        }
    }
    return servesAfterReply(id, replied);
}

bool LocalSocketRunningCopies::servesAfterReply(quint64 id, bool replied)
{
    // What ran since the reply may have closed the connection.
    Connection *connection = find(id);
    if (!connection)
        return false;
    if (!replied) {
        // A client that does not take its replies gets no more service.
        drop(connection, "a reply could not be sent");
        return false;
    }
    return true;
}

void LocalSocketRunningCopies::remember(const QByteArray &handoverId, const Handover &answer)
{
    m_answered.insert(handoverId, answer);
    m_answeredOrder.append(handoverId);
    while (m_answeredOrder.size() > kRememberedHandovers)
        m_answered.remove(m_answeredOrder.takeFirst());
}

QList<std::shared_ptr<RunningCopy>> LocalSocketRunningCopies::others()
{
    QList<std::shared_ptr<RunningCopy>> found;
    if (!folderIsUsable(m_folder))
        return found;
    for (const Candidate &candidate : candidates(m_folder, m_processId)) {
        const int fd = connectTo(candidate, m_peerUserId);
        if (fd >= 0)
            found.append(std::make_shared<SocketRunningCopy>(fd, candidate.processId));
    }
    return found;
}

RunningCopies::Joined LocalSocketRunningCopies::join(Join how)
{
    if (m_listenFd >= 0)
        return Joined::listening;
    if (!folderIsUsable(m_folder))
        return Joined::unreachable;
    LaunchLock lock(m_folder);
    QList<std::shared_ptr<RunningCopy>> running = others();
    if (how == Join::whenNoneRuns) {
        if (!running.isEmpty())
            return Joined::anotherRuns;
        // Without the lock, "none runs" may already be untrue.
        if (!lock.held())
            return Joined::unreachable;
    }
    // A plain launch listens even without the lock: a copy nothing reaches
    // would run beside the next one.
    if (!listen())
        return Joined::unreachable;
    if (lock.held())
        lock.recordNewest(m_processId);
    m_olderCopies = std::move(running);
    return Joined::listening;
}

QList<RunningCopies::Handover> LocalSocketRunningCopies::forwardURLs(
    const QList<Request> &requests, int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    QList<Handover> outcomes(requests.size(), Handover::notTaken);
    if (!folderIsUsable(m_folder))
        return outcomes;

    // Requests that can go, with the index of their URL.
    QList<std::pair<qsizetype, std::string>> lines;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QByteArray id = requests[i].id.toLatin1();
        const QByteArray url = encodedForRequest(requests[i].url);
        std::string line =
            HandoverProtocol::openRequest(std::string_view(id.constData(), std::size_t(id.size())),
                std::string_view(url.constData(), std::size_t(url.size())));
        if (line.size() > std::size_t(kMaxLineBytes)) {
            qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: a URL of ")
                    + QString::number(line.size()) + QStringLiteral(" bytes is too long to hand on");
            outcomes[i] = Handover::tooLong;
            continue;
        }
        lines.append({i, std::move(line)});
    }
    if (lines.isEmpty())
        return outcomes;

    struct Live
    {
        int fd = -1;
        qint64 processId = 0;
    };
    QList<Live> live;
    for (const Candidate &candidate : candidates(m_folder, m_processId)) {
        const int fd = connectTo(candidate, m_peerUserId);
        if (fd >= 0)
            live.append({fd, candidate.processId});
    }

    // Each URL goes to one copy, once: a copy that stops answering leaves the
    // rest of the URLs to the next one. Closing a connection withdraws what it
    // did not answer.
    using HandoverProtocol::Answer;
    qsizetype next = 0;
    for (qsizetype i = 0; i < live.size(); ++i) {
        int fd = live[i].fd;
        if (next < lines.size()) {
            // A copy that does not answer (stopped, or stuck) leaves the others
            // their share of the time.
            const qint64 share = deadline.remainingTime() / (live.size() - i);
            const SocketLines::Deadline mine(std::min(share, deadline.remainingTime()));
            std::string pending;
            while (next < lines.size()) {
                const Answer answer = HandoverProtocol::ask(fd, lines[next].second, pending, mine);
                if (answer.kind == Answer::Kind::none)
                    break;
                const QString text = QString::fromStdString(answer.text);
                Handover &outcome = outcomes[lines[next].first];
                switch (answer.kind) {
                case Answer::Kind::shown:
                    outcome = Handover::taken;
                    break;
                case Answer::Kind::held:
                    outcome = Handover(Handover::held, text);
                    break;
                case Answer::Kind::refused:
                    outcome = Handover(Handover::refused, text);
                    break;
                case Answer::Kind::unreadable:
                case Answer::Kind::none:
                    outcome = Handover::unreadable;
                    break;
                }
                ++next;
            }
            if (next < lines.size()) {
                qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane instances: process ")
                        + QString::number(live[i].processId) + QStringLiteral(" did not take the URLs");
            }
        }
        closeFd(fd);
    }
    return outcomes;
}

std::unique_ptr<RunningCopies> makeSystemRunningCopies()
{
    return std::make_unique<LocalSocketRunningCopies>(
        Paths::runtimeDirectory(), QCoreApplication::applicationPid());
}

} // namespace brevane
