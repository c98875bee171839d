/*
 * Drives LocalSocketRunningCopies, and the launch steps built on it, against copies in real
 * processes that meet over Unix sockets in a temporary folder. A test typically starts a Probe,
 * waits for started() so that its socket exists, then acts as a client through client() or sends
 * bytes of its own through RawClient. What the copy did is read from the lines it prints, its
 * stderr, its exit status and the files in the folder; what this process did, from the returned
 * outcomes and a LogCapture. Process ids tie these together, since a socket's name carries the id
 * of the copy listening on it.
 */
#include "platform/instances/handover_protocol.h"
#include "platform/instances/launch_role.h"
#include "platform/instances/running_copies_local.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/platform/instances/instance_probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A plain client socket, for what a well-behaved client never sends.
class RawClient
{
public:
    explicit RawClient(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // Only the path's own bytes are copied; the zeroed address supplies the terminating null,
        // so the path has to be shorter than sun_path.
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        // The result is kept for connected() because a gtest ASSERT cannot be used in a
        // constructor. Success only means the listener's queue took the connection, not that the
        // copy has accepted or judged it yet.
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] int fd() const { return m_fd; }
    bool send(const QByteArray &bytes)
    {
        // Without MSG_NOSIGNAL, writing to a copy that has hung up would raise SIGPIPE and end the
        // whole test program. A partial write counts as a failure.
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrives within `timeoutMs`, up to the peer closing or `want` bytes.
    QByteArray receive(int timeoutMs, qsizetype want = -1)
    {
        QByteArray got;
        const QDeadlineTimer deadline(timeoutMs);
        // With `want` left at -1 the loop ends only at the deadline or when the peer closes, so
        // checking that no reply comes costs the full timeout.
        while (want < 0 || got.size() < want) {
            pollfd entry = {m_fd, POLLIN, 0};
            // poll takes a negative timeout as no limit, hence the floor of zero; at zero it still
            // reports data that is already waiting.
            if (::poll(&entry, 1, int(qMax<qint64>(deadline.remainingTime(), 0))) <= 0)
                return got;
            char chunk[256];
            // A chunk may run past `want`, and the surplus is returned as well, so an extra reply
            // that came along makes the caller's comparison fail instead of going unnoticed.
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            // Zero is an orderly close and a negative result an error such as a reset; both are
            // taken as the peer being gone.
            if (n <= 0) {
                m_closedByPeer = true;
                return got;
            }
            got.append(chunk, n);
        }
        return got;
    }
    // Whether the peer closed its end within `timeoutMs` (data before that is dropped).
    bool closedByPeer(int timeoutMs)
    {
        receive(timeoutMs);
        return m_closedByPeer;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    // Set only by receive(), and never cleared: once the end was seen, closedByPeer() stays true.
    bool m_closedByPeer = false;
};

// A socket file nobody listens on, as a copy that was killed leaves behind.
void makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, a later connect is refused, which is how a leftover differs from a live copy.
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0)
        << std::strerror(errno);
    ::close(fd);
}

bool exists(const QString &path)
{
    struct stat info = {};
    // lstat does not follow a symbolic link, so a dangling link still counts as existing. Any
    // error, such as a missing parent folder, reads as absent.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

using Handover = RunningCopies::Handover;

bool allTaken(const QList<Handover> &outcomes)
{
    // all_of is true for an empty list, so the check for emptiness keeps a call that returned no
    // outcomes from passing as success.
    return !outcomes.isEmpty()
        && std::all_of(outcomes.begin(), outcomes.end(), [](Handover h) { return h == Handover::taken; });
}

// Not the opposite of allTaken(): for one URL taken and one not taken, both are false. An outcome
// such as tooLong fails this as well.
bool noneTaken(const QList<Handover> &outcomes)
{
    return !outcomes.isEmpty()
        && std::all_of(outcomes.begin(), outcomes.end(), [](Handover h) { return h == Handover::notTaken; });
}

QList<RunningCopies::Request> requests(const QStringList &urls)
{
    // If no requests can be made the list is empty, which the tests notice as URLs missing from
    // what is left or what was opened.
    return requestsFor(urls).value_or(QList<RunningCopies::Request> {});
}

QStringList urlsLeft(const HandoverLeft &left)
{
    QStringList urls;
    for (const RunningCopies::Request &request : left.requests)
        urls.append(request.url);
    return urls;
}

QString socketOf(const QString &folder, qint64 pid)
{
    // Spelled out here rather than asked of the class, so the tests also pin the name: process 42
    // in /run gives /run/instance-42.sock.
    return folder + QStringLiteral("/instance-") + QString::number(pid) + QStringLiteral(".sock");
}

// Each socket in `folder` and what a connect to it gets: told when a copy was not found.
std::string reachability(const QString &folder)
{
    std::string told;
    // Sockets are listed only with QDir::System; QDir::Files adds regular files that lie beside
    // them.
    for (const QString &name : QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        told += name.toStdString() + ": ";
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        // Non-blocking, because connecting to a stopped copy whose queue is full would otherwise
        // wait, and this runs while a failure is being reported.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        told += connected ? std::string("connects") : std::string(std::strerror(errno));
        told += "; ";
        ::close(fd);
    }
    return told;
}

// How `process` ended ("running" if it has not within a second).
std::string howItEnded(QProcess &process)
{
    if (!process.waitForFinished(1000))
        return "running";
    return (process.exitStatus() == QProcess::NormalExit ? "status " : "signal ")
        + std::to_string(process.exitCode());
}

class RunningCopiesLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.isValid());
        // The folder itself is not created here, so a copy started on it has to make it; tests
        // that need it beforehand, or with a certain mode, call mkdir themselves.
        m_folder = m_base.path() + QStringLiteral("/run");
    }

    // This process as a client: it never listens in these tests unless told.
    [[nodiscard]] std::unique_ptr<LocalSocketRunningCopies> client()
    {
        // Each call makes a new instance, so nothing such as an open connection carries over from
        // one client() call to the next.
        return std::make_unique<LocalSocketRunningCopies>(m_folder, QCoreApplication::applicationPid());
    }

    // Removes the folder when the fixture is destroyed. Probes are locals of the test bodies, so
    // they have been ended by then.
    QTemporaryDir m_base;
    QString m_folder;
};

TEST_F(RunningCopiesLocalTest, ForwardsURLsToARunningCopyInOrderAndIntact)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    struct stat folder = {};
    ASSERT_EQ(::lstat(QFile::encodeName(m_folder).constData(), &folder), 0);
    // The mask takes in the set-id and sticky bits too, so the folder the copy just made must have
    // exactly 0700 and nothing besides.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    // Percent escapes, an ampersand, letters outside ASCII and a character that takes two UTF-16
    // units must all arrive unchanged.
    const QStringList urls = {
        QStringLiteral("brevane://card/1"),
        QStringLiteral("brevane://open?title=Gr\u00FC\u00DFe%20\u65E5\u672C&emoji=\U0001F389"),
        QStringLiteral("brevane://card/3"),
    };
    EXPECT_TRUE(allTaken(client()->forwardURLs(urls, 5000)));
    // The answer comes over the socket and the printed line over a pipe, so a taken URL may not
    // have been printed yet. Waiting for the last one is enough, since the probe prints them in
    // order.
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open brevane://card/3")));
    EXPECT_EQ(probe.urls(), urls);

    // A second batch over a new connection comes after the first.
    EXPECT_TRUE(allTaken(client()->forwardURLs({QStringLiteral("brevane://card/4")}, 5000)));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open brevane://card/4")));
    EXPECT_EQ(probe.urls().size(), 4);
}

TEST_F(RunningCopiesLocalTest, ALineBreakInAURLCannotPassForARequestOfItsOwn)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();

    EXPECT_TRUE(
        allTaken(client()->forwardURLs({QStringLiteral("brevane://a\nquit\r\nopen brevane://b\x7f")}, 5000)));
    // The line feed, carriage return and delete byte arrive as %0A, %0D and %7F while the spaces
    // stay as they are, so the whole text is one request for one URL.
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open brevane://a%0Aquit%0D%0Aopen brevane://b%7F")))
        << probe.lines().join('|').toStdString();
    // The list is searched for a whole line equal to "quit", so the word inside the opened URL
    // does not count.
    EXPECT_FALSE(probe.lines().contains(QStringLiteral("quit")));
    EXPECT_EQ(probe.process().state(), QProcess::Running);
}

TEST_F(RunningCopiesLocalTest, AURLAtTheLineLimitGoesAndOneByteMoreDoesNot)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    // All characters used are ASCII, so lengths in QString units equal bytes. The log line
    // expected below puts one byte too many at 65537, so the longest URL has 65536 bytes: 12 of
    // this prefix and 65524 of filling.
    const QString prefix = QStringLiteral("brevane://x/");
    // The request around the URL fills a line exactly.
    const QString longest = prefix
        + QString(LocalSocketRunningCopies::kMaxLineBytes - qsizetype(HandoverProtocol::kRequestOverhead)
                - prefix.size(),
            QLatin1Char('a'));

    EXPECT_TRUE(allTaken(client()->forwardURLs({longest}, 5000)));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open ") + longest));

    LogCapture log;
    // Outcomes stand in the order of the URLs. The one that is too long fails alone and the one
    // after it is still sent, so a single bad URL does not hold up its batch.
    EXPECT_EQ(client()->forwardURLs({longest + QLatin1Char('a'), QStringLiteral("brevane://after")}, 5000),
        QList<Handover>({Handover::tooLong, Handover::taken}));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open brevane://after")));
    EXPECT_EQ(probe.urls(), QStringList({longest, QStringLiteral("brevane://after")}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane instances: a URL of 65537 bytes is too long to hand on")))
        << log.lines().join('\n').toStdString();
}

TEST_F(RunningCopiesLocalTest, WithNoCopyRunningNothingIsFoundAtOnce)
{
    struct Case
    {
        const char *name;
        bool makeFolder;
    };
    for (const Case &c : {Case {"folder missing", false}, Case {"folder empty", true}}) {
        // A missing folder is the normal state before any copy has run, so it has to give the same
        // result as an empty one.
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QString folder = base.path() + QStringLiteral("/run");
        if (c.makeFolder) {
            ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        }
        LocalSocketRunningCopies copies(folder, QCoreApplication::applicationPid());
        // Waiting for a copy would cost the whole timeout; not waiting costs whatever a busy
        // machine's delay is, well under it.
        constexpr int kTimeoutMs = 20000;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(noneTaken(copies.forwardURLs({QStringLiteral("brevane://card/1")}, kTimeoutMs)));
        EXPECT_TRUE(copies.others().isEmpty());
        // The one clock covers both calls, so neither the forwarding nor the listing may wait for
        // a copy to turn up.
        EXPECT_LT(clock.elapsed(), kTimeoutMs / 2);
    }
}

TEST_F(RunningCopiesLocalTest, LeftoverSocketsAreRemovedAndOtherFilesKept)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    const QString stale = socketOf(m_folder, 4000001);
    // The name is right but this is a regular file, which the clean-up must not delete.
    const QString notASocket = socketOf(m_folder, 4000002);
    // Also a dead socket, yet a process id is never written with leading zeros, so 007 is no
    // copy's name and the file is not theirs to remove.
    const QString otherName = m_folder + QStringLiteral("/instance-007.sock");

    for (const char *operation : {"others", "forwardURLs"}) {
        SCOPED_TRACE(operation);
        // Made anew for each operation because the one before is expected to have removed it; both
        // listing and forwarding must clean up.
        makeStaleSocket(stale);
        makeStaleSocket(otherName);
        QFile file(notASocket);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();

        auto copies = client();
        if (qstrcmp(operation, "others") == 0) {
            const auto found = copies->others();
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found.front()->processIdentifier(), probe.pid());
        } else {
            EXPECT_TRUE(allTaken(copies->forwardURLs({QStringLiteral("brevane://card/1")}, 5000)));
        }
        EXPECT_FALSE(exists(stale));
        EXPECT_TRUE(exists(notASocket));
        EXPECT_TRUE(exists(otherName));
        EXPECT_TRUE(exists(socketOf(m_folder, probe.pid())));
        // Without this the second pass would fail, since bind refuses a path that already exists.
        QFile::remove(otherName);
        QFile::remove(notASocket);
    }
}

TEST_F(RunningCopiesLocalTest, ListeningReplacesALeftoverOfItsOwnIdAndRemovesItsSocketWhenGone)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(m_folder).constData(), 0700), 0);
    const qint64 pid = QCoreApplication::applicationPid();
    // bind fails on an existing path, so listen() can succeed only if it first clears what an
    // earlier process with the same id left behind.
    makeStaleSocket(socketOf(m_folder, pid));
    {
        LocalSocketRunningCopies copies(m_folder, pid);
        ASSERT_TRUE(copies.listen());
        EXPECT_TRUE(copies.listen()) << "a second call keeps the socket";
        EXPECT_EQ(copies.socketPath(), socketOf(m_folder, pid));
        // Connecting proves that a listener stands behind the file: the leftover had the same path
        // but would have refused.
        RawClient raw(copies.socketPath());
        EXPECT_TRUE(raw.connected());

        // A copy never lists itself.
        Probe probe(m_folder);
        ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
        const auto found = copies.others();
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front()->processIdentifier(), probe.pid());
    }
    // The end of the block destroyed the listening instance, and its socket file has to go with
    // it.
    EXPECT_FALSE(exists(socketOf(m_folder, pid)));
}

TEST_F(RunningCopiesLocalTest, ACopyAskedToQuitEndsAndIsSeenToHaveEnded)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    auto copies = client();
    const auto found = copies->others();
    ASSERT_EQ(found.size(), 1);
    const auto &copy = found.front();
    EXPECT_EQ(copy->processIdentifier(), probe.pid());
    EXPECT_FALSE(copy->isTerminated());

    copy->terminate();
    // Leaving with status 0 shows the copy ended by its own choice after the request, not by a
    // signal.
    ASSERT_TRUE(probe.process().waitForFinished(5000));
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_TRUE(probe.lines().contains(QStringLiteral("quit")));
    // Polled, because the process having ended and this side having noticed it are two separate
    // events.
    EXPECT_TRUE(waitUntil([&] { return copy->isTerminated(); }));
    EXPECT_FALSE(exists(socketOf(m_folder, probe.pid())));
    // Ended: nothing more is sent or signalled.
    copy->terminate();
    // The process has been waited for, so the system may already have given its id to another one.
    // A signal sent by number alone could hit that stranger.
    copy->forceTerminate();
    EXPECT_TRUE(copy->isTerminated());
}

TEST_F(RunningCopiesLocalTest, ACopyThatIgnoresQuitIsForcedToEnd)
{
    Probe probe(m_folder, {QStringLiteral("--ignore-quit")});
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    // The client is gone at the end of this statement, so the copies it returned must keep working
    // without it.
    const auto found = client()->others();
    ASSERT_EQ(found.size(), 1);
    const auto &copy = found.front();

    copy->terminate();
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("quit")));
    // Time for the answer to the quit request to arrive while the process goes on running; the
    // next check depends on telling that answer from a closed connection.
    EXPECT_FALSE(probe.process().waitForFinished(300));
    EXPECT_FALSE(copy->isTerminated()) << "its reply must not pass for its end";

    copy->forceTerminate();
    ASSERT_TRUE(probe.process().waitForFinished(5000));
    // CrashExit means a signal ended it, as no exit of its own was to be had from a copy that
    // ignores the request.
    EXPECT_EQ(probe.process().exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitUntil([&] { return copy->isTerminated(); }));
}

TEST_F(RunningCopiesLocalTest, AnyCopyThatAnswersTakesTheURLs)
{
    Probe stuck(m_folder);
    ASSERT_TRUE(stuck.started()) << stuck.errors().toStdString();
    // A stopped process keeps its listening socket, and the kernel still queues connections for
    // it. So connecting works and only the answer fails to come, unlike with a leftover.
    ASSERT_EQ(::kill(pid_t(stuck.pid()), SIGSTOP), 0);

    // Alone, a copy that does not answer costs the caller its timeout, no more.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(noneTaken(client()->forwardURLs({QStringLiteral("brevane://lost")}, 400)));
    // Waiting close to the full 400 ms shows that the copy was given its chance; the 50 ms below
    // that allow for rounding of timers.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_LT(clock.elapsed(), 3000);

    Probe live(m_folder);
    ASSERT_TRUE(live.started()) << live.errors().toStdString();
    // The newest copy is asked first: make it the stuck one, so the other is
    // reached only after it failed to answer.
    struct stat liveSocket = {};
    ASSERT_EQ(::lstat(QFile::encodeName(socketOf(m_folder, live.pid())).constData(), &liveSocket), 0);
    timespec times[2] = {liveSocket.st_atim, liveSocket.st_mtim};
    // One second past the live socket's time settles the order whatever the file system's time
    // resolution; the two probes may have started very close together.
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(socketOf(m_folder, stuck.pid())).constData(), times,
                  AT_SYMLINK_NOFOLLOW),
        0);
    LogCapture log;
    // The time has to cover both the wait given up on the stopped copy and the live one's answer.
    EXPECT_TRUE(allTaken(client()->forwardURLs({QStringLiteral("brevane://card/9")}, 6000)));
    ASSERT_TRUE(live.waitForLine(QStringLiteral("open brevane://card/9")));
    // This line proves the stopped copy was really tried first; without it the test would pass
    // even if only the live one had been asked.
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane instances: process ") + QString::number(stuck.pid())
        + QStringLiteral(" did not take the URLs")))
        << "stopped " << stuck.pid() << ", live " << live.pid() << "; " << reachability(m_folder)
        << log.lines().join(u'|').toStdString();

    // The stopped copy neither answers nor has ended.
    const auto found = client()->others();
    // Listing needs no answer from a copy, so the stopped one must still be there: it may yet be
    // continued, and its socket is not a leftover.
    ASSERT_EQ(found.size(), 2) << reachability(m_folder)
                               << "the stopped copy's end: " << howItEnded(stuck.process())
                               << ", its errors: " << stuck.errors().toStdString();
    for (const auto &copy : found) {
        EXPECT_FALSE(copy->isTerminated());
    }
    ASSERT_EQ(::kill(pid_t(stuck.pid()), SIGCONT), 0);
}

TEST_F(RunningCopiesLocalTest, PeersOfTheWrongIdentityAreTurnedAway)
{
    {
        SCOPED_TRACE("a listener whose id is not the one its socket's name gives");
        Probe probe(m_folder);
        ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
        // A renamed socket can still be connected to, so the connection succeeds and only
        // comparing the listener's process id with the one in the name can turn it away.
        const QString renamed = socketOf(m_folder, probe.pid() + 1);
        ASSERT_EQ(::rename(QFile::encodeName(socketOf(m_folder, probe.pid())).constData(),
                      QFile::encodeName(renamed).constData()),
            0);
        LogCapture log;
        EXPECT_TRUE(client()->others().isEmpty());
        EXPECT_TRUE(noneTaken(client()->forwardURLs({QStringLiteral("brevane://card/1")}, 2000)));
        EXPECT_TRUE(exists(renamed)) << "a live socket is no leftover";
        EXPECT_TRUE(probe.urls().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Brevane instances: ignoring ") + renamed
            + QStringLiteral(": its listener is not the copy its name gives")));
    }
    {
        SCOPED_TRACE("a listener of another user");
        // The probe of the block before was killed, so its renamed socket is still in the folder
        // as a leftover; it must not count as a copy here.
        Probe probe(m_folder);
        ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
        auto copies = client();
        // A listener of another user would need a second account, so the expected id is moved
        // instead: run as user 1000, the client expects 1001 and takes the real listener for a
        // stranger.
        copies->setPeerUserIdForTesting(::geteuid() + 1);
        EXPECT_TRUE(copies->others().isEmpty());
        EXPECT_TRUE(noneTaken(copies->forwardURLs({QStringLiteral("brevane://card/1")}, 2000)));
        EXPECT_TRUE(exists(socketOf(m_folder, probe.pid())));
    }
    {
        SCOPED_TRACE("a client of another user");
        // The same trick on the other side: the copy now expects a different user and takes this
        // test for the stranger.
        Probe probe(m_folder, {QStringLiteral("--peer-uid"), QString::number(::geteuid() + 1)});
        ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
        EXPECT_TRUE(noneTaken(client()->forwardURLs({QStringLiteral("brevane://card/1")}, 2000)));
        const auto found = client()->others();
        ASSERT_EQ(found.size(), 1) << "the client side cannot tell before the copy turns it away";
        found.front()->terminate();
        // Being turned away looks like an end from here: isTerminated() becomes true although the
        // process runs on, as the next check shows.
        EXPECT_TRUE(waitUntil([&] { return found.front()->isTerminated(); }));
        EXPECT_EQ(probe.process().state(), QProcess::Running);
        EXPECT_TRUE(probe.urls().isEmpty());
        EXPECT_FALSE(probe.lines().contains(QStringLiteral("quit")));
        EXPECT_TRUE(probe.waitForError(QStringLiteral("Brevane instances: refused a connection of user ")
            + QString::number(::geteuid())));
    }
}

TEST_F(RunningCopiesLocalTest, AFolderOthersCouldReachIsRefused)
{
    struct Case
    {
        const char *name;
        // Builds the bad folder at `folder`; `aside` is a second path for a case that needs a
        // target elsewhere.
        std::function<void(const QString &folder, const QString &aside)> make;
    };
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const QString &folder, const QString &) {
            ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
            // The mode given to mkdir is reduced by the process's umask, while chmod sets it
            // exactly; 0755 might otherwise come out stricter than the case needs.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        };
    };
    std::vector<Case> cases = {
        {"readable by the group", folderWithMode(0750)},
        {"open to everyone", folderWithMode(0755)},
        {"searchable by others", folderWithMode(0701)},
        {"world-writable and sticky", folderWithMode(01777)},
        {"a symbolic link to a private folder",
            [](const QString &folder, const QString &aside) {
                // The target is a private folder that would do by itself, so the link alone must
                // be the reason for refusing.
                ASSERT_EQ(::mkdir(QFile::encodeName(aside).constData(), 0700), 0);
                ASSERT_EQ(
                    ::symlink(QFile::encodeName(aside).constData(), QFile::encodeName(folder).constData()),
                    0);
            }},
        {"a file",
            [](const QString &folder, const QString &) {
                QFile file(folder);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }},
        {"a relative path", [](const QString &, const QString &) {}},
    };
    // Only root may give a folder away, so this case is left out for other users. With mode 0700
    // the owner is the one thing wrong with it.
    if (::geteuid() == 0) {
        cases.push_back({"owned by another user", [](const QString &folder, const QString &) {
                             ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
                             ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                         }});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const bool relative = qstrcmp(c.name, "a relative path") == 0;
        // The relative path is resolved against the current folder, which the probe started below
        // inherits, so both look at the same place.
        const QString folder = relative ? QStringLiteral("run") : base.path() + QStringLiteral("/run");
        const QString aside = base.path() + QStringLiteral("/aside");
        // A failed ASSERT inside make() leaves only that function; the failure is recorded but the
        // loop goes on.
        c.make(folder, aside);
        const qint64 pid = QCoreApplication::applicationPid();
        LogCapture log;
        LocalSocketRunningCopies copies(folder, pid);
        EXPECT_FALSE(copies.listen());
        EXPECT_TRUE(copies.others().isEmpty());
        EXPECT_TRUE(noneTaken(copies.forwardURLs({QStringLiteral("brevane://card/1")}, 1000)));
        EXPECT_FALSE(exists(socketOf(folder, pid)));
        // Matters for the link case, where following the link would put the socket into the target
        // folder.
        EXPECT_FALSE(exists(socketOf(aside, pid)));
        EXPECT_TRUE(log.lines().join('\n').contains(
            QStringLiteral("Brevane instances: not using the folder ") + folder));
        if (relative) {
            // Refusing must come before creating: otherwise a folder named "run" would appear
            // wherever the tests are started.
            EXPECT_FALSE(exists(folder));
        }

        // A URL launch there hands nothing on, and never becomes a running
        // copy that the next launch could not find.
        Probe launch(folder, {QStringLiteral("--launch"), QStringLiteral("brevane://card/2")});
        ASSERT_TRUE(launch.process().waitForFinished(20000));
        EXPECT_EQ(launch.process().exitCode(), 1);
        // No line at all means it did not even print "listening", so it never ran as a copy.
        EXPECT_TRUE(launch.lines().isEmpty()) << launch.lines().join('|').toStdString();
        EXPECT_TRUE(launch.errors().contains(
            QStringLiteral("brevane: brevane://card/2: no running copy can be reached\n")))
            << launch.errors().toStdString();
    }
}

TEST_F(RunningCopiesLocalTest, AnOverlongLineIsRefusedWithoutBeingKept)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    RawClient raw(socketOf(m_folder, probe.pid()));
    ASSERT_TRUE(raw.connected());

    // Writes without a line end until the copy hangs up; a copy that kept
    // everything would take all 16 MiB.
    const QByteArray chunk(64 * 1024, 'a');
    qint64 written = 0;
    int error = 0;
    const QDeadlineTimer deadline(10000);
    while (written < 16 * 1024 * 1024 && !deadline.hasExpired()) {
        pollfd entry = {raw.fd(), POLLOUT, 0};
        // Waits in steps of 100 ms, so that the loop looks at its deadline again even when the
        // copy has stopped reading.
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        const ssize_t n =
            ::send(raw.fd(), chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN only says that the buffer is full at the moment, so the loop tries again; any
        // other error is kept and ends it. Partial writes are fine because only the total counts.
        if (n < 0 && errno != EAGAIN) {
            error = errno;
            break;
        }
        written += qMax<ssize_t>(n, 0);
    }
    // Either error means the copy closed the connection; a close with unread data still waiting
    // shows up as a reset. If the loop ran out of bytes or time instead, `error` is still 0 and
    // this fails.
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << std::strerror(error) << " after " << written;
    // 4 MiB is 64 of these chunks, far more than one line may hold, which leaves room for what the
    // socket buffers take before the hang-up is noticed.
    EXPECT_LT(written, 4 * 1024 * 1024);
    EXPECT_EQ(probe.process().state(), QProcess::Running);
    EXPECT_TRUE(probe.waitForError(QStringLiteral("a request line is too long")));

    // The copy still serves others.
    EXPECT_TRUE(allTaken(client()->forwardURLs({QStringLiteral("brevane://card/1")}, 5000)));
    EXPECT_TRUE(probe.waitForLine(QStringLiteral("open brevane://card/1")));
}

TEST_F(RunningCopiesLocalTest, RequestsGetTheirRepliesAndOtherLinesAreIgnored)
{
    // The table includes a real quit request, and the copy has to survive it to answer the
    // requests sent afterwards.
    Probe probe(m_folder, {QStringLiteral("--ignore-quit")});
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    RawClient raw(socketOf(m_folder, probe.pid()));
    ASSERT_TRUE(raw.connected());

    // An empty reply stands for a line the copy must ignore without answering.
    struct Case
    {
        QByteArray line;
        QByteArray reply;
    };
    // Ids are 32 lowercase hexadecimal digits; the row with capitals differs in nothing but their
    // case.
    const QByteArray id = "0123456789abcdef0123456789abcdef";
    const Case cases[] = {
        {"hello\n", ""},
        {"open\n", ""},
        {"open \n", ""},
        {"open " + id + "\n", ""},
        {"open " + id + " \n", ""},
        {"OPEN " + id + " brevane://a\n", ""},
        {"open brevane://a\n", ""},
        {"open 0123456789ABCDEF0123456789ABCDEF brevane://a\n", ""},
        {"open " + id + " brevane://\xff\xfe\n", ""},
        {"quit now\n", ""},
        {"open " + id + " brevane://a b\n", "shown\n"},
        // The same hand-over again (its answer was lost, say): answered alike, not opened again.
        {"open " + id + " brevane://a b\n", "shown\n"},
        {"quit\n", "ok\n"},
    };
    // All rows use the same connection, so an ignored line must neither close it nor disturb the
    // reading of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_TRUE(raw.send(c.line));
        // Silence can only be shown by waiting, so those rows take the full 200 ms; the others
        // return as soon as the reply's length has arrived.
        EXPECT_EQ((c.reply.isEmpty() ? raw.receive(200) : raw.receive(2000, c.reply.size())), c.reply);
    }
    // Several requests in one write are all answered, in order.
    ASSERT_TRUE(raw.send("open 11111111111111111111111111111111 brevane://1\n"
                         "open 22222222222222222222222222222222 brevane://2\n"));
    // Two answers of six bytes each, "shown" and its line end, make the 12 awaited.
    EXPECT_EQ(raw.receive(3000, 12), "shown\nshown\n");

    ASSERT_TRUE(probe.waitForLine(QStringLiteral("open brevane://2")));
    EXPECT_EQ(probe.urls(),
        QStringList(
            {QStringLiteral("brevane://a b"), QStringLiteral("brevane://1"), QStringLiteral("brevane://2")}));
    // Only the exact request counts; "quit now" must not have been taken for it.
    EXPECT_EQ(probe.lines().count(QStringLiteral("quit")), 1);
    ASSERT_TRUE(probe.waitForError(QStringLiteral("ignored an unknown request")));
    // Ten lines of the table are ignored on this connection, yet the note comes once, so a client
    // cannot fill the log by repeating itself.
    EXPECT_EQ(probe.errors().count(QStringLiteral("ignored an unknown request")), 1);
}

TEST_F(RunningCopiesLocalTest, AnUnfinishedLineIsCutOffButAQuietConnectionStays)
{
    Probe probe(m_folder);
    ASSERT_TRUE(probe.started()) << probe.errors().toStdString();
    // Sends nothing until the other connection has been cut off, which shows that the deadline
    // belongs to a started line and not to the connection.
    RawClient quiet(socketOf(m_folder, probe.pid()));
    RawClient slow(socketOf(m_folder, probe.pid()));
    ASSERT_TRUE(quiet.connected());
    ASSERT_TRUE(slow.connected());
    // With no line end the request stays incomplete, which is what starts the deadline.
    ASSERT_TRUE(slow.send("open brevane://never-ends"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(slow.closedByPeer(LocalSocketRunningCopies::kLineDeadlineMs + 3000));
    // The clock starts only after the bytes were sent, so the time measured here can fall a little
    // short of the copy's own deadline.
    EXPECT_GE(clock.elapsed(), LocalSocketRunningCopies::kLineDeadlineMs - 500);
    EXPECT_TRUE(probe.waitForError(QStringLiteral("a request did not end in time")));

    // The quiet one outlived the deadline and still works.
    ASSERT_TRUE(quiet.send("open 0123456789abcdef0123456789abcdef brevane://late\n"));
    EXPECT_EQ(quiet.receive(2000, 6), "shown\n");
    EXPECT_TRUE(probe.waitForLine(QStringLiteral("open brevane://late")));
    EXPECT_FALSE(probe.lines().contains(QStringLiteral("open brevane://never-ends")));
}

// Launches started together, as `brevane & brevane & ...` starts them.
std::vector<std::unique_ptr<Probe>> launchTogether(const QString &folder, const QList<QStringList> &launches)
{
    // Starting does not wait for a launch to get ready, so they overlap and race. Probe can be
    // neither copied nor moved, hence the pointers; destroying the vector ends those still
    // running.
    std::vector<std::unique_ptr<Probe>> probes;
    for (const QStringList &urls : launches)
        probes.push_back(std::make_unique<Probe>(folder, QStringList {QStringLiteral("--launch")} + urls));
    return probes;
}

// Waits until all but one of `probes` have ended and returns the one left, or
// nullptr when none or several are left at the deadline. Generous: eight
// sanitizer builds starting at once on a busy machine are slow.
Probe *soleSurvivor(const std::vector<std::unique_ptr<Probe>> &probes)
{
    const auto running = [&] {
        std::vector<Probe *> left;
        for (const auto &probe : probes) {
            if (probe->process().state() != QProcess::NotRunning)
                left.push_back(probe.get());
        }
        return left;
    };
    (void)waitUntil([&] { return running().size() <= 1; }, 60000);
    // Counted again because the wait also ends at its time limit, or with none left when the last
    // ones end together.
    const std::vector<Probe *> left = running();
    // The pointer belongs to `probes` and is valid only as long as that vector is.
    return left.size() == 1 ? left.front() : nullptr;
}

std::string describe(const std::vector<std::unique_ptr<Probe>> &probes)
{
    // Reads whatever output is waiting; each Probe keeps what it has read, so building this text
    // takes nothing away from later checks.
    std::string text;
    for (const auto &probe : probes) {
        text += std::to_string(probe->pid()) + ": " + probe->lines().join('|').toStdString() + " / "
            + probe->errors().toStdString() + "\n";
    }
    return text;
}

TEST_F(RunningCopiesLocalTest, ABurstOfLaunchesLeavesExactlyOneCopy)
{
    constexpr int kLaunches = 8;
    // Leaving a round kills its survivor, which leaves its socket behind, so the second and third
    // rounds start with a leftover in the folder.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Eight empty lists: plain launches without a URL, each of which wants to be the running
        // copy and asks the older ones to quit.
        const auto probes = launchTogether(m_folder, QList<QStringList>(kLaunches));
        Probe *survivor = soleSurvivor(probes);
        ASSERT_NE(survivor, nullptr) << describe(probes);
        for (const auto &probe : probes) {
            if (probe.get() != survivor) {
                // A launch asks older copies to quit and forces them after 3 s. A forced copy dies
                // by a signal and fails this check, so all must have gone when asked.
                EXPECT_TRUE(probe->endedWell()) << describe(probes);
                EXPECT_TRUE(probe->lines().contains(QStringLiteral("quit"))) << describe(probes);
            }
        }
        // It stays, answers, and is the one copy the next launch finds.
        ASSERT_TRUE(survivor->started()) << describe(probes);
        const QString url = QStringLiteral("brevane://round/") + QString::number(round);
        EXPECT_TRUE(allTaken(client()->forwardURLs({url}, 10000)));
        EXPECT_TRUE(survivor->waitForLine(QStringLiteral("open ") + url));
        const auto found = client()->others();
        // The sockets of the copies that quit must be gone or be recognised as dead, or the next
        // launch would find more than the survivor.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front()->processIdentifier(), survivor->pid());
        EXPECT_FALSE(survivor->lines().contains(QStringLiteral("quit")));
        EXPECT_EQ(survivor->process().state(), QProcess::Running);
    }
}

TEST_F(RunningCopiesLocalTest, URLLaunchesRacingWithNoCopyRunningEndWithOneCopyThatOpensThemAll)
{
    constexpr int kLaunches = 6;
    QList<QStringList> launches;
    QStringList expected;
    for (int i = 1; i <= kLaunches; ++i) {
        const QString url = QStringLiteral("brevane://?title=") + QString::number(i);
        launches.append({url});
        expected.append(url);
    }
    const auto probes = launchTogether(m_folder, launches);
    Probe *survivor = soleSurvivor(probes);
    ASSERT_NE(survivor, nullptr) << describe(probes);
    for (const auto &probe : probes) {
        if (probe.get() != survivor) {
            EXPECT_TRUE(probe->endedWell()) << describe(probes);
            // Unlike plain launches, which all run for a moment, a URL launch that finds a copy
            // ends before it prints even "listening".
            EXPECT_TRUE(probe->lines().isEmpty()) << "it handed its URL on and never ran";
        }
    }
    // The survivor prints its own URL at its start and the others as they are handed over, so the
    // last may come well after the other launches have ended.
    ASSERT_TRUE(waitUntil([&] { return survivor->urls().size() >= kLaunches; }, 20000)) << describe(probes);
    QStringList opened = survivor->urls();
    // The race decides the order of arrival, so only the set is compared. `expected` is already
    // sorted because its numbers have one digit; with ten launches, 10 would sort before 2.
    opened.sort();
    EXPECT_EQ(opened, expected) << "each URL once";
    EXPECT_FALSE(survivor->lines().contains(QStringLiteral("quit")));
}

TEST_F(RunningCopiesLocalTest, AHandOverBeforeAnythingIsBuiltLeavesWhatNoCopyTook)
{
    const QStringList urls = {QStringLiteral("brevane://?title=A"), QStringLiteral("brevane://?title=B")};
    {
        SCOPED_TRACE("no copy runs: every URL is left, at once, and nothing is made to listen");
        LocalSocketRunningCopies copies(m_folder, QCoreApplication::applicationPid());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(urlsLeft(handOverToRunningCopy(copies, requests(urls), 20000)), urls);
        // Half the time allowed: with nobody to hand to, the call must return without waiting for
        // a copy.
        EXPECT_LT(clock.elapsed(), 10000);
        // This step only hands over; becoming a running copy is left to joinRunningCopies(), so no
        // socket may appear yet.
        EXPECT_TRUE(QDir(m_folder).entryList({QStringLiteral("*.sock")}, QDir::System).isEmpty());
    }
    Probe running(m_folder);
    ASSERT_TRUE(running.started()) << running.errors().toStdString();
    {
        SCOPED_TRACE("a copy runs: it takes them all, and nothing is said");
        LocalSocketRunningCopies copies(m_folder, QCoreApplication::applicationPid());
        LogCapture log;
        // An empty list tells the launch that it has nothing left to open and may end.
        EXPECT_EQ(urlsLeft(handOverToRunningCopy(copies, requests(urls), 20000)), QStringList());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        ASSERT_TRUE(running.waitForLine(QStringLiteral("open brevane://?title=B")));
        EXPECT_EQ(running.urls(), urls);
    }
    {
        SCOPED_TRACE("one URL too long to send: only it is left");
        LocalSocketRunningCopies copies(m_folder, QCoreApplication::applicationPid());
        // 17 characters and 70000 more make 70017 bytes, past the 65536 that still fit into a
        // request.
        const QString tooLong = QStringLiteral("brevane://?title=") + QString(70000, QLatin1Char('A'));
        EXPECT_EQ(urlsLeft(handOverToRunningCopy(
                      copies, requests({tooLong, QStringLiteral("brevane://?title=C")}), 20000)),
            QStringList {tooLong});
        ASSERT_TRUE(running.waitForLine(QStringLiteral("open brevane://?title=C")));
    }
}

TEST_F(RunningCopiesLocalTest, AnOverlongURLIsRefusedAloneAndTheOthersOpenedOnce)
{
    Probe running(m_folder);
    ASSERT_TRUE(running.started()) << running.errors().toStdString();
    const QString tooLong = QStringLiteral("brevane://?title=") + QString(70000, QLatin1Char('A'));

    // The long URL stands between two good ones, so stopping at it would lose B, and handing the
    // batch over again would open A twice.
    Probe launch(m_folder,
        {QStringLiteral("--launch"), QStringLiteral("brevane://?title=A"), tooLong,
            QStringLiteral("brevane://?title=B")});
    ASSERT_TRUE(launch.process().waitForFinished(40000));
    EXPECT_EQ(launch.process().exitCode(), 1) << "one URL was not opened";
    EXPECT_TRUE(launch.lines().isEmpty()) << "the launch never became a running copy";
    const QString errors = launch.errors();
    // The trailing space makes this count complaints only: in the URL "brevane:" is followed by
    // slashes, and log lines begin with a capital.
    EXPECT_EQ(errors.count(QStringLiteral("brevane: ")), 1) << errors.toStdString();
    // The complaint shows the first 80 characters of the URL, 17 and 63 A's, so an overlong one
    // does not flood the terminal.
    EXPECT_TRUE(errors.contains(QStringLiteral("brevane: brevane://?title=") + QString(63, QLatin1Char('A'))
        + QStringLiteral("…: it is too long to hand to the running copy\n")))
        << errors.toStdString();

    ASSERT_TRUE(running.waitForLine(QStringLiteral("open brevane://?title=B")));
    EXPECT_EQ(running.urls(),
        QStringList({QStringLiteral("brevane://?title=A"), QStringLiteral("brevane://?title=B")}));
}

TEST_F(RunningCopiesLocalTest, AStuckHolderOfTheLaunchLockHoldsLaunchesUpOnlyForAWhile)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(m_folder).constData(), 0700), 0);
    // Close-on-exec keeps the probes from inheriting the descriptor; an flock lives on as long as
    // any process holds a copy of it.
    const int held = ::open(QFile::encodeName(m_folder + QStringLiteral("/launch.lock")).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // An flock belongs to the opened file, so a launch that opens the same file itself has to wait
    // until this descriptor is closed at the end of the test.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The longest a launch waits for the lock, plus 20 s for a slow start.
    const int waitMs = LocalSocketRunningCopies::kLockWaitMs + 20000;

    {
        SCOPED_TRACE("a URL launch cannot tell that none runs, so it never becomes the running copy");
        Probe launch(m_folder, {QStringLiteral("--launch"), QStringLiteral("brevane://card/1")});
        ASSERT_TRUE(launch.process().waitForFinished(waitMs));
        EXPECT_EQ(launch.process().exitCode(), 1);
        EXPECT_TRUE(launch.lines().isEmpty());
        EXPECT_TRUE(launch.errors().contains(QStringLiteral("another copy held it too long")));
        EXPECT_TRUE(launch.errors().contains(
            QStringLiteral("brevane: brevane://card/1: no running copy can be reached\n")));
    }
    {
        SCOPED_TRACE("a plain launch runs and can be reached");
        Probe launch(m_folder, {QStringLiteral("--launch")});
        // started() gives up after a fixed 20 s, which need not cover the wait for the lock as
        // well, so the same line is awaited with the longer limit.
        ASSERT_TRUE(launch.waitForLine(QStringLiteral("listening ") + QString::number(launch.pid()), waitMs))
            << launch.errors().toStdString();
        // The lock is still held here, so handing a URL to a copy that already listens must work
        // without it.
        EXPECT_TRUE(allTaken(client()->forwardURLs({QStringLiteral("brevane://card/2")}, 5000)));
        EXPECT_TRUE(launch.waitForLine(QStringLiteral("open brevane://card/2")));
    }
    ::close(held);
}

TEST(RunningCopiesFactory, UsesTheRuntimeFolderOfTheUser)
{
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Set before the factory is called, so the socket goes into a temporary folder and not among
    // the user's real copies.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        auto copies = makeSystemRunningCopies();
        ASSERT_EQ(copies->join(RunningCopies::Join::always), RunningCopies::Joined::listening);
        EXPECT_TRUE(exists(
            socketOf(runtime.path() + QStringLiteral("/brevane"), QCoreApplication::applicationPid())));
    }
    // Leaving the block destroyed the copy, which takes its socket along.
    EXPECT_FALSE(
        exists(socketOf(runtime.path() + QStringLiteral("/brevane"), QCoreApplication::applicationPid())));
    // A null array means that the variable was not set, an empty one that it was set to nothing;
    // each state is restored as it was.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(RunningCopiesFactory, WithoutARuntimeFolderCopiesMeetInAPrivateFolderOfTheHome)
{
    // What another user can leave at the name a per-user temporary folder
    // would have.
    struct Case
    {
        const char *name;
        std::function<void(const QByteArray &path, const QString &aside)> plant;
    };
    std::vector<Case> cases = {{"a folder open to everyone",
                                   [](const QByteArray &path, const QString &) {
                                       ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
                                       ASSERT_EQ(::chmod(path.constData(), 0755), 0);
                                   }},
        {"a symbolic link", [](const QByteArray &path, const QString &aside) {
             ASSERT_EQ(::mkdir(QFile::encodeName(aside).constData(), 0700), 0);
             ASSERT_EQ(::symlink(QFile::encodeName(aside).constData(), path.constData()), 0);
         }}};
    if (::geteuid() == 0) {
        cases.push_back({"a folder another user made first", [](const QByteArray &path, const QString &) {
                             ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
                             ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
                         }});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        QTemporaryDir temporary;
        // Planted before any copy starts, under the name a temporary folder for each user would
        // have: for user 1000, brevane-1000. Copies that relied on that name would be refused
        // there and could not meet.
        c.plant(
            QFile::encodeName(temporary.path() + QStringLiteral("/brevane-") + QString::number(::getuid())),
            temporary.path() + QStringLiteral("/aside"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the probes get this environment; the test's own stays as it is. Home and temporary
        // folder both point to new folders, so the user's real ones are not touched.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        const QStringList launch = {QStringLiteral("--launch")};

        // "--system" makes the probe choose its folder through makeSystemRunningCopies(), as the
        // class is given no path here.
        Probe first(QStringLiteral("--system"), launch, environment);
        ASSERT_TRUE(first.started()) << first.errors().toStdString();
        Probe second(QStringLiteral("--system"), launch, environment);
        ASSERT_TRUE(second.started()) << second.errors().toStdString();
        // The first can be asked to quit only if the second found it, so this also shows that both
        // chose the same folder.
        ASSERT_TRUE(first.process().waitForFinished(20000)) << "the second plain launch takes the first over";
        EXPECT_TRUE(first.endedWell());
        EXPECT_TRUE(first.lines().contains(QStringLiteral("quit")));

        // Spaces become hyphens, as in "a-symbolic-link", so that each case opens a URL of its own
        // without characters that need escaping.
        const QString url =
            QStringLiteral("brevane://?title=") + QString::fromLatin1(c.name).replace(' ', '-');
        Probe opener(QStringLiteral("--system"), launch + QStringList {url}, environment);
        ASSERT_TRUE(opener.process().waitForFinished(40000));
        EXPECT_TRUE(opener.endedWell()) << opener.errors().toStdString();
        EXPECT_TRUE(opener.lines().isEmpty()) << "a URL launch is no running copy of its own";
        EXPECT_TRUE(second.waitForLine(QStringLiteral("open ") + url)) << second.errors().toStdString();

        const QString folder = home.path() + QStringLiteral("/.local/state/brevane");
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        // lstat reports a link as a link, so this also rules out that the folder is merely a link
        // to one elsewhere.
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // Looked up by the second copy's id because the first has quit by now; it ties the running
        // copy to this very folder.
        EXPECT_TRUE(exists(socketOf(folder, second.pid())));
    }
}

} // namespace
} // namespace brevane
