#pragma once

#include "core/mail/imap_parse.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class QThread;

namespace brevane {

// Why an operation of the session failed. The watcher tells three kinds apart: `auth` (the
// credentials were refused), `timeout` (the server stalled) and everything else (transport or
// server trouble).
struct IMAPError
{
    enum class Kind {
        // A command of the session was answered NO or BAD; `text` says which.
        badResponse,
        // LOGIN or AUTHENTICATE was refused; `text` is the server's line.
        auth,
        // The port cannot be used.
        config,
        // A wait passed its limit.
        timeout,
        // The server ended the stream, or the owner stopped the session.
        closed,
        // The socket or TLS layer failed (refused, reset, certificate not trusted, name mismatch);
        // `socketError` and `text` are the layer's own.
        network,
    };

    Kind kind = Kind::closed;
    QString text;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;

    bool operator==(const IMAPError &) const = default;
};

// A value or the error that prevented it.
template<typename T>
class IMAPResult
{
public:
    IMAPResult(T value)
        : m_value(std::move(value))
    { }
    IMAPResult(IMAPError error)
        : m_value(std::move(error))
    { }

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_value); }
    [[nodiscard]] const T &value() const { return std::get<T>(m_value); }
    [[nodiscard]] const IMAPError &error() const { return std::get<IMAPError>(m_value); }

private:
    std::variant<T, IMAPError> m_value;
};

using IMAPStatus = IMAPResult<std::monostate>;

// One TLS connection to one IMAP server, used for one poll or one mail action and then thrown away.
// The socket lives on a thread of its own, "com.brevane.imap.conn", with its event loop; every
// operation blocks the calling thread (the watcher's serial queue, never the main thread) until
// the server answered, the connection failed, the owner called stop(), or a wait passed its limit.
// Certificates are checked against the system's trusted authorities and the host name; a TLS error
// ends the connection and is never ignored.
//
// Operations are called from one thread at a time; stop() may be called from any thread, also while
// an operation blocks, and wakes it at once. After any error the session is broken: the owner ends
// it (LOGOUT, errors ignored) and destroys it.
class IMAPSession
{
public:
    struct Options
    {
        // The limit of every wait: connecting, each write, the greeting and each command.
        std::chrono::milliseconds waitLimit {15000};
        // Authorities trusted besides the system's (tests trust their own CA this way).
        QList<QSslCertificate> extraCaCertificates = {};
    };

    // The answer to one command: whether the tagged status was OK, and every byte received for it,
    // the tagged line included.
    struct Reply
    {
        bool ok = false;
        QByteArray response;
    };

    // How an archive ended when nothing failed on the wire.
    enum class Archived {
        // In the archive mailbox and gone from the selected one.
        moved,
        // Copied; the original stays, flagged \Deleted, because the server cannot expunge one
        // message alone (a mailbox-wide EXPUNGE would remove other people's deleted mail too).
        copiedOnly,
    };

    IMAPSession(QString host, quint16 port, Options options);
    IMAPSession(QString host, quint16 port);
    ~IMAPSession();
    Q_DISABLE_COPY_MOVE(IMAPSession)

    // Connects, completes the TLS handshake and reads the greeting (whatever it says).
    [[nodiscard]] IMAPStatus connect();
    [[nodiscard]] IMAPStatus login(const QString &user, const QString &password);
    [[nodiscard]] IMAPStatus authenticateXOAUTH2(const QString &user, const QString &accessToken);
    // Sends one command (text without tag or line end) and collects its response.
    [[nodiscard]] IMAPResult<Reply> command(const QString &text);
    // The four header fields the watcher reads, without touching \Seen. No UIDs: nothing is sent.
    [[nodiscard]] IMAPResult<QList<IMAPParse::FetchedMessage>> fetchHeaders(const QList<qint64> &uids);
    [[nodiscard]] IMAPStatus markSeen(qint64 uid);
    // The mailbox to archive into; none on any failure.
    [[nodiscard]] std::optional<QString> archiveMailbox();
    [[nodiscard]] IMAPResult<Archived> archive(qint64 uid, const QString &mailbox);

    // Ends the connection from any thread; a blocked operation returns `closed` at once, and every
    // later one too.
    void stop();

    // Number of tags used so far.
    [[nodiscard]] qint64 tagCounter() const { return m_tagCounter; }
    // Bytes received from the server so far, after TLS.
    [[nodiscard]] qint64 bytesReceived() const;

private:
    struct Shared;
    class Connection;

    [[nodiscard]] IMAPStatus send(const QByteArray &bytes);
    [[nodiscard]] IMAPResult<QByteArray> receive(std::chrono::steady_clock::time_point deadline);
    [[nodiscard]] IMAPResult<Reply> collect(const QString &tag, bool answerContinuation);
    // From now on the connection accepts `count` more bytes; past them it fails with `overText`.
    void allowNextBytes(qint64 count, QString overText);
    [[nodiscard]] QString nextTag();

    const QString m_host;
    const quint16 m_port;
    const Options m_options;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThread> m_thread;
    Connection *m_connection = nullptr; // lives on m_thread
    qint64 m_tagCounter = 0;
};

} // namespace brevane
