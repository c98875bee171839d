#pragma once

// Real clients of the local HTTP server for the tests: curl run as a process, and plain TCP sockets
// for what no well-behaved client sends (malformed heads, trickled bytes, half-closed streams, too many
// connections).

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevane::peers {

// The API's address as clients write it; connections are steered to the test server's port by curl's
// --connect-to (or a curlrc), so the Host header stays what real clients send.
inline const QString kURL = QStringLiteral("http://127.0.0.1:17893");

struct HttpReply
{
    // 0 when no reply came.
    int status = 0;
    QByteArray body;
    // What curl said on failure (exit status, error text), empty on success.
    QString failure;
};

// The curl option that sends requests for the API's address to `port` instead.
inline QStringList connectTo(quint16 port)
{
    return {
        QStringLiteral("--connect-to"), QStringLiteral("127.0.0.1:17893:127.0.0.1:") + QString::number(port)};
}

// Runs curl with `arguments` (after "-sS", before the status-code trailer) and `input` on its standard
// input, to its end.
inline HttpReply curl(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral("curl"),
        QStringList {QStringLiteral("-sS"), QStringLiteral("--noproxy"), QStringLiteral("*"),
            QStringLiteral("-m"), QStringLiteral("20"), QStringLiteral("-w"),
            QStringLiteral("\n%{http_code}")}
            + arguments);
    HttpReply reply;
    if (!process.waitForStarted(10000)) {
        reply.failure = QStringLiteral("curl did not start");
        return reply;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        reply.failure = QStringLiteral("curl did not end");
        return reply;
    }
    const QByteArray output = process.readAllStandardOutput();
    const qsizetype split = output.lastIndexOf('\n');
    reply.status = output.sliced(split + 1).toInt();
    reply.body = split > 0 ? output.first(split) : QByteArray();
    if (process.exitCode() != 0)
        reply.failure = QStringLiteral("curl exit %1: %2")
                            .arg(process.exitCode())
                            .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return reply;
}

// What a socket received until the server closed it (or the time ran out).
struct Received
{
    QByteArray bytes;
    // The server closed the connection (an orderly end or a reset).
    bool closed = false;
    // Milliseconds from the start of the wait to the close.
    qint64 elapsedMs = 0;
};

// One TCP connection to 127.0.0.1, blocking, with bounded waits.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    [[nodiscard]] bool isConnected() const { return m_connected; }

    // False when the server has already closed the connection.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // Ends our side of the stream; the server may still answer.
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Reads until the server closes the connection or `timeoutMs` passes.
    Received receive(int timeoutMs)
    {
        Received received;
        QElapsedTimer timer;
        timer.start();
        char buffer[8192];
        while (timer.elapsed() < timeoutMs) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(timeoutMs - timer.elapsed())) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.bytes.append(buffer, n);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            received.closed = true;
            break;
        }
        received.elapsedMs = timer.elapsed();
        return received;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Clients that hold the server's slots on purpose: `count` connections, each sending one more byte of a
// head that never ends every `intervalMs`, and connecting again as soon as the server closes one.
// They run on a thread of their own until this object goes.
class Tricklers
{
public:
    Tricklers(quint16 port, int count, int intervalMs)
        : m_thread([this, port, count, intervalMs] { run(port, count, intervalMs); })
    { }
    ~Tricklers()
    {
        m_stop = true;
        m_thread.join();
    }
    Tricklers(const Tricklers &) = delete;
    Tricklers &operator=(const Tricklers &) = delete;

    // Connections made so far, the first of each client's included.
    [[nodiscard]] int connections() const { return m_connections.load(); }
    // Bytes the server took from them so far.
    [[nodiscard]] int bytesSent() const { return m_bytes.load(); }

private:
    void run(quint16 port, int count, int intervalMs)
    {
        static constexpr char kHead[] = "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nX-Slow: ";
        struct Client
        {
            int fd = -1;
            std::size_t sent = 0;
        };
        std::vector<Client> clients(static_cast<std::size_t>(count));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!m_stop) {
            for (Client &client : clients) {
                if (client.fd >= 0) {
                    // Closed by the server: an end of stream, or a reset.
                    char byte = 0;
                    const ssize_t n = ::recv(client.fd, &byte, 1, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(client.fd);
                        client.fd = -1;
                    }
                }
                if (client.fd < 0) {
                    client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                    client.sent = 0;
                    // Under way (EINPROGRESS) is enough: the bytes go once it is made.
                    (void)::connect(client.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
                    ++m_connections;
                }
                const char byte = client.sent < sizeof(kHead) - 1 ? kHead[client.sent] : 'a';
                if (::send(client.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    ++client.sent;
                    ++m_bytes;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
        for (const Client &client : clients)
            ::close(client.fd);
    }

    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_bytes = 0;
    std::thread m_thread;
};

// The status code and the body of a raw reply; status 0 when the bytes are no reply.
inline HttpReply parseReply(const QByteArray &bytes)
{
    HttpReply reply;
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || headEnd < 0)
        return reply;
    reply.status = bytes.mid(9, 3).toInt();
    reply.body = bytes.sliced(headEnd + 4);
    return reply;
}

} // namespace brevane::peers
