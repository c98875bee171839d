// Runs the hook command for real, as an agent runs it: through a shell, with the hook event on its
// standard input, against a loopback listener standing in for the local API and a stand-in
// `secret-tool` first on PATH. While it runs, every process's arguments and environment are read
// again and again: the token must never show up there, since any local user can read them.

#include "core/api/agent_hook_setup.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace brevane::AgentHookSetup {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

QString newToken()
{
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// What the listener received: the request line, the headers (names lower-cased) and the body.
struct Request
{
    QByteArray requestLine;
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;

    // The value of the header named `lowerName`; "<absent>" when there is none.
    [[nodiscard]] QByteArray header(const QByteArray &lowerName) const
    {
        const auto found = headers.find(lowerName);
        return found == headers.end() ? QByteArray("<absent>") : found->second;
    }
};

// One-connection HTTP listener on 127.0.0.1, on a port of its own. It answers after `replyDelay`, or
// once `holdReply` returns when one is given, or never when `answers` is false (then it only waits
// for the client to give up).
class LoopbackListener
{
public:
    explicit LoopbackListener(
        bool answers = true, std::chrono::milliseconds replyDelay = 0ms, std::function<void()> holdReply = {})
        : m_answers(answers)
        , m_replyDelay(replyDelay)
        , m_holdReply(std::move(holdReply))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackListener()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }

    // The request, once the serving thread has finished (none when nothing complete arrived).
    std::optional<Request> request()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    static bool readable(int fd, std::chrono::milliseconds timeout)
    {
        pollfd p {fd, POLLIN, 0};
        return ::poll(&p, 1, int(timeout.count())) == 1;
    }

    void serve()
    {
        if (!readable(m_fd, 8s))
            return;
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        QByteArray received;
        char buffer[4096];
        std::optional<Request> request;
        while (!request && readable(connection, 8s)) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
            request = parse(received);
        }
        m_request = request;
        if (m_answers && request) {
            if (m_holdReply)
                m_holdReply();
            else
                std::this_thread::sleep_for(m_replyDelay);
            const QByteArray reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                "Connection: close\r\n\r\n{\"ok\":true}";
            (void)!::write(connection, reply.constData(), size_t(reply.size()));
        } else {
            // Silent: hold the connection until the client gives up.
            while (readable(connection, 8s) && ::read(connection, buffer, sizeof buffer) > 0) { }
        }
        ::close(connection);
    }

    // A complete request (head and the declared body), or none yet.
    static std::optional<Request> parse(const QByteArray &received)
    {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        Request request;
        const QList<QByteArray> lines = received.first(headEnd).split('\n');
        request.requestLine = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].first(colon).trimmed().toLower()] =
                    lines[i].sliced(colon + 1).trimmed();
        }
        const qsizetype length =
            request.headers.count("content-length") ? request.headers["content-length"].toLongLong() : 0;
        if (received.size() - headEnd - 4 < length)
            return std::nullopt;
        request.body = received.sliced(headEnd + 4, length);
        return request;
    }

    int m_fd = -1;
    quint16 m_port = 0;
    bool m_answers;
    std::chrono::milliseconds m_replyDelay;
    std::function<void()> m_holdReply;
    std::thread m_thread;
    std::optional<Request> m_request;
};

// Reads the arguments and the environment of every process, over and over, until stopped, and
// remembers any that holds `needle`.
class ProcessScanner
{
public:
    explicit ProcessScanner(QByteArray needle)
        : m_needle(std::move(needle))
        , m_thread([this] { run(); })
    { }
    ~ProcessScanner() { stop(); }
    ProcessScanner(const ProcessScanner &) = delete;
    ProcessScanner &operator=(const ProcessScanner &) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    [[nodiscard]] int scans() const { return m_scans; }
    // Scans during which the hook's curl was running: the one whose command line holds `marker`
    // (the listener's address), not a curl another test runs at the same time.
    void watchCurlTo(const QByteArray &marker)
    {
        std::lock_guard lock(m_mutex);
        m_curlMarker = marker;
    }
    [[nodiscard]] int scansWithCurl() const { return m_scansWithCurl; }
    // Returns once `count` more scans have seen a curl process (or after 20 s): how long that takes
    // depends on how many processes the machine runs, so a listener holds its reply for it.
    void waitForScansWithCurl(int count) const
    {
        const int target = m_scansWithCurl + count;
        const auto start = std::chrono::steady_clock::now();
        while (m_scansWithCurl < target && std::chrono::steady_clock::now() - start < 20s)
            std::this_thread::sleep_for(1ms);
    }
    [[nodiscard]] QStringList leaks() const
    {
        std::lock_guard lock(m_mutex);
        return m_leaks;
    }

private:
    void run()
    {
        while (!m_stop) {
            bool sawCurl = false;
            QByteArray marker;
            {
                std::lock_guard lock(m_mutex);
                marker = m_curlMarker;
            }
            // Only this process's descendants (the shell, curl, the lookup tool) can be the hook's: a
            // scan reads their command lines and environments alone, so it stays quick however many
            // processes the machine runs.
            for (const QString &pid : descendants()) {
                const QByteArray cmdline = readAll(u"/proc/"_s + pid + u"/cmdline"_s);
                const QByteArray environment = readAll(u"/proc/"_s + pid + u"/environ"_s);
                const QByteArray program = cmdline.left(cmdline.indexOf('\0'));
                sawCurl = sawCurl
                    || ((program == "curl" || program.endsWith("/curl")) && !marker.isEmpty()
                        && cmdline.contains(marker));
                if (cmdline.contains(m_needle) || environment.contains(m_needle)) {
                    std::lock_guard lock(m_mutex);
                    QByteArray shown = cmdline;
                    const QString leak = pid + u": "_s + QString::fromLocal8Bit(shown.replace('\0', ' '));
                    if (!m_leaks.contains(leak))
                        m_leaks << leak;
                }
            }
            ++m_scans;
            if (sawCurl)
                ++m_scansWithCurl;
        }
    }
    // Walks the kernel's own child lists from this process down, so a scan reads a handful of
    // files however many processes the machine runs (reading every /proc/<pid>/stat made one scan
    // outlast curl's two seconds on a loaded machine).
    static QStringList descendants()
    {
        QStringList found;
        QStringList pending {QString::number(::getpid())};
        while (!pending.isEmpty()) {
            const QString parent = pending.takeLast();
            const QString tasks = u"/proc/"_s + parent + u"/task"_s;
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QByteArray list = readAll(tasks + u'/' + task + u"/children"_s).trimmed();
                for (const QByteArray &child : list.split(' ')) {
                    if (child.isEmpty())
                        continue;
                    found << QString::fromLatin1(child);
                    pending << QString::fromLatin1(child);
                }
            }
        }
        return found;
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray m_needle;
    QByteArray m_curlMarker;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_scans = 0;
    std::atomic<int> m_scansWithCurl = 0;
    mutable std::mutex m_mutex;
    QStringList m_leaks;
    std::thread m_thread;
};

// A loopback port that was free a moment ago and on which nothing listens.
quint16 unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

enum class StdinKind {
    pipe,
    // Node-based agents hand their hooks a socket rather than a pipe.
    socket,
};

struct HookRun
{
    int exitStatus = -1;
    std::chrono::milliseconds elapsed {};
    QByteArray output;
};

class AgentHookCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_token = newToken();
        ASSERT_EQ(m_token.size(), 43);
        m_curl = findInPath("curl");
        if (m_curl.isEmpty())
            GTEST_SKIP() << "needs curl";
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"bin"_s));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"curl-only"_s));
        ASSERT_TRUE(QFile::link(m_curl, m_dir.filePath(u"curl-only/curl"_s)));
        // The command runs under timeout (coreutils), which every Linux has beside curl.
        const QString timeout = findInPath("timeout");
        if (timeout.isEmpty())
            GTEST_SKIP() << "needs timeout";
        ASSERT_TRUE(QFile::link(timeout, m_dir.filePath(u"curl-only/timeout"_s)));
    }

    static QString findInPath(const QString &name)
    {
        for (const QString &dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
            const QString candidate = dir + u'/' + name;
            if (::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    // A stand-in for the Secret Service tool: answers the hook's exact lookup with `secret` (without a
    // final line break, as the real tool writes to a pipe), slowly enough to be watched.
    void installSecretTool(const QString &script)
    {
        const QString path = m_dir.filePath(u"bin/secret-tool"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void installTokenSecretTool()
    {
        installSecretTool(u"#!/bin/sh\n"
                          u"[ \"$*\" = 'lookup service com.brevane.app account local-api-token' ] || exit 1\n"
                          u"sleep 0.2\n"
                          u"printf '%s' '"_s
            + m_token + u"'\nsleep 0.3\n"_s);
    }

    QString binPath() const { return m_dir.filePath(u"bin"_s) + u':' + qEnvironmentVariable("PATH"); }
    QString curlOnlyPath() const { return m_dir.filePath(u"curl-only"_s); }

    static QString onPort(const QString &command, quint16 port)
    {
        QString moved = command;
        EXPECT_EQ(moved.count(u"127.0.0.1:17893"_s), 1);
        return moved.replace(u"127.0.0.1:17893"_s, u"127.0.0.1:"_s + QString::number(port));
    }

    // Runs `shell -c command` with `input` on its standard input, stdout and stderr captured.
    HookRun run(const QString &shell, const QString &command, const QByteArray &input, const QString &path,
        StdinKind stdinKind = StdinKind::pipe)
    {
        HookRun result;
        int ends[2];
        const int made = stdinKind == StdinKind::pipe
            ? ::pipe2(ends, O_CLOEXEC)
            : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        if (made != 0) {
            ADD_FAILURE() << "no stdin channel";
            return result;
        }
        // For a pipe, ends[0] reads; for a socket pair either end does both.
        const int childEnd = ends[0];
        const int parentEnd = ends[1];
        const QByteArray outputPath = QFile::encodeName(m_dir.filePath(u"output"_s));

        std::vector<std::string> environment = {
            "PATH=" + path.toStdString(),
            "HOME=" + m_dir.path().toStdString(),
            "LANG=C.UTF-8",
            "WINDOWID=20971533",
        };
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string shellArg = shell.toStdString();
        std::string dashC = "-c";
        std::string commandArg = command.toStdString();
        char *argv[] = {shellArg.data(), dashC.data(), commandArg.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
        posix_spawn_file_actions_addopen(
            &actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const auto start = Clock::now();
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(childEnd);
        if (spawned != 0) {
            ::close(parentEnd);
            ADD_FAILURE() << "could not start " << shellArg;
            return result;
        }
        (void)!::write(parentEnd, input.constData(), size_t(input.size()));
        ::close(parentEnd);

        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() - start > 15s) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "the hook command did not end";
                return result;
            }
            std::this_thread::sleep_for(5ms);
        }
        result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QFile output(QFile::decodeName(outputPath));
        if (output.open(QIODevice::ReadOnly))
            result.output = output.readAll();
        return result;
    }

    QStringList shells() const
    {
        QStringList found {u"/bin/sh"_s};
        if (QFile::exists(u"/bin/bash"_s))
            found << u"/bin/bash"_s;
        return found;
    }

    QTemporaryDir m_dir;
    QString m_token;
    QString m_curl;
};

TEST_F(AgentHookCommand, TokenTravelsOnlyThroughPipes)
{
    installTokenSecretTool();
    const QByteArray event = sampleEvent(AgentSource::claudeCode);
    for (const QString &shell : shells()) {
        for (StdinKind stdinKind : {StdinKind::pipe, StdinKind::socket}) {
            SCOPED_TRACE(shell.toStdString() + (stdinKind == StdinKind::pipe ? " / pipe" : " / socket"));
            ProcessScanner scanner(m_token.toUtf8());
            // curl holds the token until it has its reply: it comes once the scanner has looked. One
            // whole scan while curl runs reads its command line and environment, which are fixed at
            // its start; on a busy machine a scan can take longer than curl's two seconds, so more
            // than one cannot be asked for.
            LoopbackListener listener(true, 0ms, [&scanner] { scanner.waitForScansWithCurl(1); });
            ASSERT_NE(listener.port(), 0);
            scanner.watchCurlTo("127.0.0.1:" + QByteArray::number(listener.port()));
            const HookRun hook = run(shell, onPort(command(AgentSource::claudeCode), listener.port()), event,
                binPath(), stdinKind);
            scanner.stop();

            EXPECT_EQ(hook.exitStatus, 0);
            EXPECT_EQ(hook.output, QByteArray());
            EXPECT_LT(hook.elapsed, 3s);
            EXPECT_EQ(scanner.leaks(), QStringList());
            // The scanner was watching while curl held the token.
            EXPECT_GE(scanner.scansWithCurl(), 1) << scanner.scans() << " scans in all";

            const std::optional<Request> request = listener.request();
            ASSERT_TRUE(request);
            EXPECT_EQ(request->requestLine, "POST /agent/claude-code HTTP/1.1");
            EXPECT_EQ(request->header("authorization"), "Bearer " + m_token.toUtf8());
            EXPECT_EQ(request->header("content-type"), "application/json");
            EXPECT_EQ(request->header("x-brevane-host"), "20971533");
            EXPECT_EQ(request->body, event);
        }
    }
}

// The command as first written handed the token to curl as an argument. The same scanner sees it
// there, which shows the scanner would catch a leak.
TEST_F(AgentHookCommand, TokenInCurlsArgumentsIsSeen)
{
    installTokenSecretTool();
    const QString leaky =
        u"curl --noproxy '*' -s -m 2 -H 'Content-Type: application/json' -H \"Authorization: "
        u"Bearer $(secret-tool lookup service com.brevane.app account local-api-token "
        u"2>/dev/null)\" --data-binary @- http://127.0.0.1:17893/agent/codex >/dev/null 2>&1; "
        u"exit 0"_s;
    ProcessScanner scanner(m_token.toUtf8());
    LoopbackListener listener(true, 0ms, [&scanner] { scanner.waitForScansWithCurl(1); });
    scanner.watchCurlTo("127.0.0.1:" + QByteArray::number(listener.port()));
    const HookRun hook = run(u"/bin/sh"_s, onPort(leaky, listener.port()), "{}", binPath());
    scanner.stop();
    EXPECT_EQ(hook.exitStatus, 0);
    EXPECT_FALSE(scanner.leaks().isEmpty());
    ASSERT_TRUE(listener.request());
}

// Without a token the hook still posts, with the bare scheme: the server refuses it as "no token"
// and says so in its agent log, which is how the user learns that the lookup failed.
TEST_F(AgentHookCommand, WithoutATokenTheBareSchemeIsSent)
{
    const struct
    {
        const char *name;
        std::optional<QString> secretTool;
        bool curlOnly;
    } rows[] = {
        {"lookup finds nothing", u"#!/bin/sh\nexit 1\n"_s, false},
        {"lookup prints an empty line", u"#!/bin/sh\necho\n"_s, false},
        {"no secret-tool at all (timeout and curl alone on PATH)", std::nullopt, true},
    };
    const QByteArray event = sampleEvent(AgentSource::codex);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.secretTool)
            installSecretTool(*r.secretTool);
        LoopbackListener listener;
        const HookRun hook = run(u"/bin/sh"_s, onPort(command(AgentSource::codex), listener.port()), event,
            r.curlOnly ? curlOnlyPath() : binPath());
        EXPECT_EQ(hook.exitStatus, 0);
        EXPECT_EQ(hook.output, QByteArray());
        EXPECT_LT(hook.elapsed, 3s);
        const std::optional<Request> request = listener.request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->requestLine, "POST /agent/codex HTTP/1.1");
        EXPECT_EQ(request->header("authorization"), "Bearer");
        EXPECT_EQ(request->body, event);
    }
}

TEST_F(AgentHookCommand, WithoutTheServerItExitsZeroInTime)
{
    installTokenSecretTool();
    const QByteArray event = sampleEvent(AgentSource::claudeCode);
    {
        SCOPED_TRACE("nothing listens");
        const quint16 closedPort = unusedPort();
        ASSERT_NE(closedPort, 0);
        const HookRun hook =
            run(u"/bin/sh"_s, onPort(command(AgentSource::claudeCode), closedPort), event, binPath());
        EXPECT_EQ(hook.exitStatus, 0);
        EXPECT_EQ(hook.output, QByteArray());
        // The lookup itself takes 0.5 s here; curl is refused at once.
        EXPECT_LT(hook.elapsed, 2s);
    }
    {
        SCOPED_TRACE("the server never answers");
        LoopbackListener silent(false);
        const HookRun hook =
            run(u"/bin/sh"_s, onPort(command(AgentSource::claudeCode), silent.port()), event, binPath());
        EXPECT_EQ(hook.exitStatus, 0);
        EXPECT_EQ(hook.output, QByteArray());
        EXPECT_GE(hook.elapsed, 1500ms);
        EXPECT_LT(hook.elapsed, 4s);
        EXPECT_TRUE(silent.request());
    }
}

// A locked keyring keeps secret-tool waiting for its unlock prompt, and curl's own limit starts only
// once it has its header. The whole command still ends within its bound, exits 0 and leaves no lookup
// running behind it.
TEST_F(AgentHookCommand, ASlowLookupIsEndedWithTheWholeCommand)
{
    const QString pidFile = m_dir.filePath(u"lookup.pid"_s);
    installSecretTool(
        u"#!/bin/sh\necho $$ > '"_s + pidFile + u"'\nsleep 6\nprintf '%s' '"_s + m_token + u"'\n"_s);
    const quint16 closedPort = unusedPort();
    ASSERT_NE(closedPort, 0);
    for (const QString &shell : shells()) {
        SCOPED_TRACE(shell.toStdString());
        QFile::remove(pidFile);
        const HookRun hook = run(shell, onPort(command(AgentSource::codex), closedPort),
            sampleEvent(AgentSource::codex), binPath());
        EXPECT_EQ(hook.exitStatus, 0);
        EXPECT_EQ(hook.output, QByteArray());
        EXPECT_GE(hook.elapsed, 1900ms) << "the lookup did not run";
        EXPECT_LT(hook.elapsed, 2600ms);

        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the stand-in never ran";
        const pid_t lookup = pid_t(file.readAll().trimmed().toInt());
        ASSERT_GT(lookup, 0);
        // Ended with its process group; give the kernel a moment to reap it.
        const auto deadline = Clock::now() + 2s;
        while (::kill(lookup, 0) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_NE(::kill(lookup, 0), 0) << "the lookup is still running";
    }
}

} // namespace
} // namespace brevane::AgentHookSetup
