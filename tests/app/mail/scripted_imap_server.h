#pragma once

#include "tests/app/mail/test_ca.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace brevane::mailtest {

// A TLS IMAP peer on 127.0.0.1 that plays a script, for what a real server will not do: lack MOVE
// or UIDPLUS, cut a line or a character across reads, refuse XOAUTH2 with a continuation, never
// greet, or present a certificate the client must refuse. It serves one connection on a thread of
// its own with blocking sockets, so the test may block in the client meanwhile.
class ScriptedIMAPServer
{
public:
    struct Step
    {
        enum class Kind {
            send, // write `bytes` and wait until they left
            expect, // read one line (up to CR LF) and record it
            pause, // `ms` before the next step, so the next bytes arrive in a later read
            hold, // stop playing: stay connected and silent until the client goes away
            close, // end the connection
            stream, // write `bytes` again and again, `ms` apart, until the client goes away
        };
        Kind kind;
        QByteArray bytes = {};
        int ms = 0;
    };

    static Step send(QByteArray bytes) { return {Step::Kind::send, std::move(bytes)}; }
    static Step expect() { return {Step::Kind::expect}; }
    static Step pause(int ms) { return {Step::Kind::pause, {}, ms}; }
    static Step hold() { return {Step::Kind::hold}; }
    static Step close() { return {Step::Kind::close}; }
    static Step stream(QByteArray bytes, int ms = 0) { return {Step::Kind::stream, std::move(bytes), ms}; }

    // `certificate` is one of the test CA's server certificates ("loopback", "elsewhere", "gmail",
    // "selfsigned"). On `port` when given (port() is 0 when it is taken), else on a free one.
    ScriptedIMAPServer(const QString &certificate, QList<Step> script, quint16 port = 0)
    {
        std::promise<quint16> listening;
        std::future<quint16> bound = listening.get_future();
        m_thread = std::thread([this, certificate, script = std::move(script), &listening, port] {
            Listener server;
            server.listen(QHostAddress::LocalHost, port);
            listening.set_value(server.serverPort());
            serve(server, certificate, script);
        });
        m_port = bound.get();
    }

    ~ScriptedIMAPServer()
    {
        m_stopping = true;
        m_thread.join();
    }

    Q_DISABLE_COPY_MOVE(ScriptedIMAPServer)

    [[nodiscard]] quint16 port() const { return m_port; }

    // The lines the client sent, without their CR LF, in order.
    [[nodiscard]] QList<QByteArray> received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

    // Waits (bounded) until the TLS handshake with the client completed.
    [[nodiscard]] bool waitUntilEncrypted(int ms = 10000) const
    {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(5)) {
            if (m_encrypted)
                return true;
        }
        return false;
    }

    // Bytes written by a stream step so far.
    [[nodiscard]] qint64 streamed() const { return m_streamed; }

    // Waits (bounded) until the whole script has been played.
    [[nodiscard]] bool waitUntilPlayed(int ms = 10000) const
    {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(5)) {
            if (m_played)
                return true;
        }
        return false;
    }

private:
    class Listener : public QTcpServer
    {
    public:
        qintptr descriptor = -1;

    protected:
        void incomingConnection(qintptr handle) override { descriptor = handle; }
    };

    void serve(Listener &server, const QString &certificate, const QList<Step> &script)
    {
        while (server.descriptor < 0 && !m_stopping)
            server.waitForNewConnection(20);
        if (server.descriptor < 0)
            return;
        QSslSocket socket;
        socket.setSocketDescriptor(server.descriptor);
        socket.setLocalCertificate(TestCA::shared().serverCertificate(certificate));
        socket.setPrivateKey(TestCA::shared().serverKey(certificate));
        socket.startServerEncryption();
        while (!socket.isEncrypted() && !m_stopping && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForEncrypted(20);
        if (!socket.isEncrypted())
            return;
        m_encrypted = true;
        QByteArray buffer;
        for (const Step &step : script) {
            switch (step.kind) {
            case Step::Kind::send:
                socket.write(step.bytes);
                while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
                break;
            case Step::Kind::expect:
                while (!buffer.contains("\r\n")) {
                    if (m_stopping || socket.state() != QAbstractSocket::ConnectedState)
                        return;
                    // Bytes may already wait, read in during the handshake or a write.
                    if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(20))
                        buffer += socket.readAll();
                }
                {
                    const qsizetype end = buffer.indexOf("\r\n");
                    const std::lock_guard lock(m_mutex);
                    m_received << buffer.first(end);
                    buffer.remove(0, end + 2);
                }
                break;
            case Step::Kind::pause:
                QThread::msleep(step.ms);
                break;
            case Step::Kind::hold:
                break;
            case Step::Kind::stream:
                while (!m_stopping && socket.state() == QAbstractSocket::ConnectedState) {
                    socket.write(step.bytes);
                    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) { }
                    m_streamed += step.bytes.size();
                    if (step.ms > 0)
                        QThread::msleep(step.ms);
                }
                m_played = true;
                return;
            case Step::Kind::close:
                socket.disconnectFromHost();
                if (socket.state() != QAbstractSocket::UnconnectedState)
                    socket.waitForDisconnected(1000);
                m_played = true;
                return;
            }
            if (step.kind == Step::Kind::hold)
                break;
        }
        m_played = true;
        // Anything more the client says is recorded, line by line, until it goes away.
        while (!m_stopping && socket.state() == QAbstractSocket::ConnectedState) {
            // Bytes may already wait, read in during the handshake or a write.
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(20))
                buffer += socket.readAll();
            for (qsizetype end = buffer.indexOf("\r\n"); end >= 0; end = buffer.indexOf("\r\n")) {
                const std::lock_guard lock(m_mutex);
                m_received << buffer.first(end);
                buffer.remove(0, end + 2);
            }
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_encrypted = false;
    std::atomic<bool> m_played = false;
    std::atomic<qint64> m_streamed = 0;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_received;
};

} // namespace brevane::mailtest
