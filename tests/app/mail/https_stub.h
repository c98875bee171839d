#pragma once

#include "tests/app/mail/test_ca.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace brevane::mailtest {

// An HTTPS server on 127.0.0.1 with the test CA's loopback certificate, playing Google's token and
// revocation endpoints and the Gmail feed: it keeps every request (path and form body) and answers each with
// what the responder says, one request per connection. Serves from a thread of its own with blocking sockets.
class HttpsStub
{
public:
    struct Request
    {
        QByteArray target;
        QByteArray body;
        // The value of the Authorization field; empty without one.
        QByteArray authorization = {};
    };
    struct Response
    {
        int status = 200;
        QByteArray body = {};
        QByteArray retryAfter = {}; // sent as Retry-After when not empty
        bool neverAnswer = false;
        // When not empty, the body instead of `body`: no Content-Length, and these bytes sent again
        // and again, `streamEveryMs` apart, until the client goes away.
        QByteArray stream = {};
        int streamEveryMs = 0;
        // Declared instead of the body's own length when not negative.
        qint64 declaredLength = -1;
    };
    using Responder = std::function<Response(const Request &)>;

    HttpsStub()
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, &listening] {
            Listener server;
            server.listen(QHostAddress::LocalHost, 0);
            listening.set_value(server.serverPort());
            // One thread per connection: a connection the client keeps open without a request never
            // holds up the next one.
            std::vector<std::thread> connections;
            while (!m_stopping) {
                server.waitForNewConnection(20);
                for (const qintptr descriptor : std::exchange(server.descriptors, {}))
                    connections.emplace_back([this, descriptor] { serve(descriptor); });
            }
            for (std::thread &connection : connections)
                connection.join();
        });
        m_port = port.get();
    }

    ~HttpsStub()
    {
        m_stopping = true;
        m_thread.join();
    }

    Q_DISABLE_COPY_MOVE(HttpsStub)

    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    void setResponder(Responder responder)
    {
        const std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }

    [[nodiscard]] QList<Request> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Connections the stub still serves (a client that aborts ends its own).
    [[nodiscard]] int openConnections() const { return m_open; }

    // Bytes of streamed bodies written so far.
    [[nodiscard]] qint64 streamed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_streamed;
    }

private:
    class Listener : public QTcpServer
    {
    public:
        QList<qintptr> descriptors;

    protected:
        void incomingConnection(qintptr handle) override { descriptors << handle; }
    };

    void serve(qintptr descriptor)
    {
        ++m_open;
        const auto closed = qScopeGuard([this] { --m_open; });
        QSslSocket socket;
        socket.setSocketDescriptor(descriptor);
        socket.setLocalCertificate(TestCA::shared().serverCertificate(QStringLiteral("loopback")));
        socket.setPrivateKey(TestCA::shared().serverKey(QStringLiteral("loopback")));
        socket.startServerEncryption();
        if (!socket.waitForEncrypted(5000))
            return;
        QByteArray buffer;
        qsizetype headEnd = -1;
        qsizetype length = 0;
        while (!m_stopping) {
            if (headEnd < 0 && (headEnd = buffer.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray &line : buffer.first(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
            }
            if (headEnd >= 0 && buffer.size() >= headEnd + 4 + length)
                break;
            if (socket.state() != QAbstractSocket::ConnectedState)
                return;
            // Bytes may already wait, read in during the handshake or a write.
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(20))
                buffer += socket.readAll();
        }
        if (headEnd < 0)
            return;
        Request request {
            buffer.first(buffer.indexOf("\r\n")).split(' ').value(1), buffer.mid(headEnd + 4, length)};
        for (const QByteArray &line : buffer.first(headEnd).split('\n')) {
            if (line.toLower().startsWith("authorization:"))
                request.authorization = line.mid(14).trimmed();
        }
        Responder responder;
        {
            const std::lock_guard lock(m_mutex);
            m_requests << request;
            responder = m_responder;
        }
        // Outside the lock: a responder may wait for the test, which may look at the requests.
        const Response response = responder ? responder(request) : Response {404};
        if (response.neverAnswer) {
            while (!m_stopping && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForReadyRead(20);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
            + " Stub\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (response.stream.isEmpty()) {
            head += "Content-Length: "
                + QByteArray::number(
                    response.declaredLength >= 0 ? response.declaredLength : response.body.size())
                + "\r\n";
        }
        if (!response.retryAfter.isEmpty())
            head += "Retry-After: " + response.retryAfter + "\r\n";
        socket.write(head + "\r\n" + response.body);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
        while (
            !response.stream.isEmpty() && !m_stopping && socket.state() == QAbstractSocket::ConnectedState) {
            {
                const std::lock_guard lock(m_mutex);
                m_streamed += response.stream.size();
            }
            socket.write(response.stream);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
            if (response.streamEveryMs > 0)
                QThread::msleep(response.streamEveryMs);
        }
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_open = 0;
    mutable std::mutex m_mutex;
    Responder m_responder;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
};

} // namespace brevane::mailtest
