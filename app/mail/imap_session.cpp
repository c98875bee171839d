#include "app/mail/imap_session.h"

#include "core/mail/imap_archive_plan.h"
#include "core/mail/imap_command.h"
#include "platform/logging/logging.h"

#include <QMetaObject>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace brevane {

namespace {

using Clock = std::chrono::steady_clock;

// The most one read hands back at a time.
constexpr qsizetype kReadChunk = 65536;

IMAPError error(IMAPError::Kind kind, QString text = {})
{
    return {kind, std::move(text), QAbstractSocket::UnknownSocketError};
}

} // namespace

// What the connection's thread reports to the waiting caller. The connection writes under the
// mutex and notifies; the caller reads only under the mutex.
struct IMAPSession::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    bool encrypted = false;
    bool endOfStream = false;
    bool stopped = false;
    std::optional<IMAPError> failure;
    QByteArray incoming;
    qint64 written = 0;

    template<typename Change>
    void update(Change change)
    {
        {
            const std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// The socket and its signals, on the session's own thread.
class IMAPSession::Connection : public QObject
{
public:
    explicit Connection(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    { }

    void start(const QString &host, quint16 port, const QList<QSslCertificate> &extraCaCertificates)
    {
        m_socket = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!extraCaCertificates.isEmpty())
            configuration.addCaCertificates(extraCaCertificates);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(configuration);

        QObject::connect(m_socket, &QSslSocket::encrypted, this,
            [this] { m_shared->update([this] { m_shared->encrypted = true; }); });
        QObject::connect(m_socket, &QSslSocket::readyRead, this, [this] {
            const QByteArray bytes = m_socket->readAll();
            m_shared->update([&] { m_shared->incoming += bytes; });
        });
        QObject::connect(m_socket, &QSslSocket::bytesWritten, this,
            [this](qint64 count) { m_shared->update([&] { m_shared->written += count; }); });
        // Kept for the report only: the handshake fails on them, as it should.
        QObject::connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            for (const QSslError &sslError : errors)
                m_sslErrors << sslError.errorString();
        });
        QObject::connect(
            m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
                if (code == QAbstractSocket::RemoteHostClosedError) {
                    m_shared->update([this] { m_shared->endOfStream = true; });
                    return;
                }
                QString text = m_socket->errorString();
                if (!m_sslErrors.isEmpty())
                    text += QStringLiteral(": ") + m_sslErrors.join(QStringLiteral("; "));
                m_shared->update([&] {
                    if (!m_shared->failure)
                        m_shared->failure = IMAPError {IMAPError::Kind::network, text, code};
                });
            });
        QObject::connect(m_socket, &QSslSocket::disconnected, this,
            [this] { m_shared->update([this] { m_shared->endOfStream = true; }); });
        m_socket->connectToHostEncrypted(host, port);
    }

    void write(const QByteArray &bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }

    void abort()
    {
        if (m_socket)
            m_socket->abort();
    }

private:
    std::shared_ptr<Shared> m_shared;
    QSslSocket *m_socket = nullptr;
    QStringList m_sslErrors;
};

IMAPSession::IMAPSession(QString host, quint16 port, Options options)
    : m_host(std::move(host))
    , m_port(port)
    , m_options(std::move(options))
    , m_shared(std::make_shared<Shared>())
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("com.brevane.imap.conn"));
    m_connection = new Connection(m_shared);
    m_connection->moveToThread(m_thread.get());
    m_thread->start();
}

IMAPSession::IMAPSession(QString host, quint16 port)
    : IMAPSession(std::move(host), port, Options {})
{ }

IMAPSession::~IMAPSession()
{
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection] { delete connection; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void IMAPSession::stop()
{
    m_shared->update([this] { m_shared->stopped = true; });
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection] { connection->abort(); }, Qt::QueuedConnection);
}

IMAPStatus IMAPSession::connect()
{
    if (m_port == 0)
        return error(
            IMAPError::Kind::config, QStringLiteral("invalid IMAP port %1 for %2").arg(m_port).arg(m_host));
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopped)
            return error(IMAPError::Kind::closed);
    }
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection,
        [connection, host = m_host, port = m_port, cas = m_options.extraCaCertificates] {
            connection->start(host, port, cas);
        },
        Qt::QueuedConnection);

    const Clock::time_point readyBy = Clock::now() + m_options.waitLimit;
    {
        std::unique_lock lock(m_shared->mutex);
        const bool settled = m_shared->changed.wait_until(lock, readyBy, [this] {
            return m_shared->encrypted || m_shared->failure || m_shared->stopped || m_shared->endOfStream;
        });
        if (m_shared->stopped)
            return error(IMAPError::Kind::closed);
        if (m_shared->failure)
            return *m_shared->failure;
        if (!settled)
            return error(IMAPError::Kind::timeout);
        if (!m_shared->encrypted)
            return error(IMAPError::Kind::closed);
    }

    // The greeting is read and not looked at: after a BYE the next command simply fails.
    const Clock::time_point greetedBy = Clock::now() + m_options.waitLimit;
    QByteArray greeting;
    while (!greeting.contains('\n')) {
        IMAPResult<QByteArray> bytes = receive(greetedBy);
        if (!bytes.ok())
            return bytes.error();
        greeting += bytes.value();
    }
    return std::monostate {};
}

QString IMAPSession::nextTag()
{
    ++m_tagCounter;
    return IMAPCommand::tag(m_tagCounter);
}

IMAPStatus IMAPSession::send(const QByteArray &bytes)
{
    qint64 target = 0;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopped)
            return error(IMAPError::Kind::closed);
        if (m_shared->failure)
            return *m_shared->failure;
        if (m_shared->endOfStream)
            return error(IMAPError::Kind::closed);
        target = m_shared->written + bytes.size();
    }
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection, bytes] { connection->write(bytes); }, Qt::QueuedConnection);

    std::unique_lock lock(m_shared->mutex);
    const bool settled = m_shared->changed.wait_until(lock, Clock::now() + m_options.waitLimit, [&] {
        return m_shared->written >= target || m_shared->failure || m_shared->stopped || m_shared->endOfStream;
    });
    if (m_shared->stopped)
        return error(IMAPError::Kind::closed);
    if (m_shared->failure)
        return *m_shared->failure;
    if (m_shared->written >= target)
        return std::monostate {};
    if (!settled)
        return error(IMAPError::Kind::timeout);
    return error(IMAPError::Kind::closed);
}

IMAPResult<QByteArray> IMAPSession::receive(Clock::time_point deadline)
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait_until(lock, deadline, [this] {
        return !m_shared->incoming.isEmpty() || m_shared->failure || m_shared->stopped
            || m_shared->endOfStream;
    });
    if (m_shared->stopped)
        return error(IMAPError::Kind::closed);
    // Bytes that arrived with the end of the stream are still an answer.
    if (!m_shared->incoming.isEmpty()) {
        QByteArray chunk = m_shared->incoming.first(qMin(kReadChunk, m_shared->incoming.size()));
        m_shared->incoming.remove(0, chunk.size());
        return chunk;
    }
    if (m_shared->failure)
        return *m_shared->failure;
    if (m_shared->endOfStream)
        return error(IMAPError::Kind::closed);
    return error(IMAPError::Kind::timeout);
}

IMAPResult<IMAPSession::Reply> IMAPSession::collect(const QString &tag, bool answerContinuation)
{
    // One limit for the whole response, so a server that trickles bytes cannot hold the caller longer.
    const Clock::time_point deadline = Clock::now() + m_options.waitLimit;
    QByteArray response;
    bool continuationAnswered = false;
    for (;;) {
        IMAPResult<QByteArray> bytes = receive(deadline);
        if (!bytes.ok())
            return bytes.error();
        response += bytes.value();
        if (const std::optional<bool> status = IMAPCommand::taggedStatus(response, tag))
            return Reply {*status, response};
        if (answerContinuation && !continuationAnswered && IMAPCommand::hasContinuation(response)) {
            continuationAnswered = true;
            if (IMAPStatus sent = send(IMAPCommand::continuationAnswer()); !sent.ok())
                return sent.error();
        }
    }
}

IMAPResult<IMAPSession::Reply> IMAPSession::command(const QString &text)
{
    const QString tag = nextTag();
    if (IMAPStatus sent = send(IMAPCommand::line(tag, text)); !sent.ok())
        return sent.error();
    return collect(tag, false);
}

IMAPStatus IMAPSession::login(const QString &user, const QString &password)
{
    const IMAPResult<Reply> reply = command(IMAPCommand::login(user, password));
    if (!reply.ok())
        return reply.error();
    if (!reply.value().ok)
        return error(IMAPError::Kind::auth,
            IMAPCommand::failureText(IMAPCommand::responseText(reply.value().response)));
    return std::monostate {};
}

IMAPStatus IMAPSession::authenticateXOAUTH2(const QString &user, const QString &accessToken)
{
    const QString tag = nextTag();
    if (IMAPStatus sent = send(IMAPCommand::line(tag, IMAPCommand::authenticateXOAUTH2(user, accessToken)));
        !sent.ok())
        return sent.error();
    // A refused token comes as a continuation carrying the error report, answered with an empty
    // line once, and then the tagged NO.
    const IMAPResult<Reply> reply = collect(tag, true);
    if (!reply.ok())
        return reply.error();
    if (!reply.value().ok)
        return error(IMAPError::Kind::auth,
            IMAPCommand::failureText(IMAPCommand::responseText(reply.value().response)));
    return std::monostate {};
}

IMAPResult<QList<IMAPParse::FetchedMessage>> IMAPSession::fetchHeaders(const QList<qint64> &uids)
{
    if (uids.isEmpty())
        return QList<IMAPParse::FetchedMessage> {};
    const IMAPResult<Reply> reply = command(IMAPCommand::fetchHeaders(uids));
    if (!reply.ok())
        return reply.error();
    if (!reply.value().ok)
        return error(IMAPError::Kind::badResponse, QStringLiteral("FETCH failed"));
    // The whole response is here: a literal cut by a read boundary has been completed.
    return IMAPParse::fetchBlocks(reply.value().response);
}

IMAPStatus IMAPSession::markSeen(qint64 uid)
{
    const IMAPResult<Reply> reply = command(IMAPCommand::markSeen(uid));
    if (!reply.ok())
        return reply.error();
    if (!reply.value().ok)
        return error(IMAPError::Kind::badResponse, QStringLiteral("STORE failed"));
    return std::monostate {};
}

std::optional<QString> IMAPSession::archiveMailbox()
{
    const IMAPResult<Reply> reply = command(IMAPCommand::listAll());
    if (!reply.ok() || !reply.value().ok)
        return std::nullopt;
    const std::optional<IMAPCommand::ArchiveMailbox> found =
        IMAPCommand::archiveMailbox(IMAPCommand::responseText(reply.value().response));
    if (!found)
        return std::nullopt;
    if (found->fromSpecialUse)
        qCInfo(lcMail).noquote() << "Brevane email: archive mailbox from SPECIAL-USE";
    else
        qCInfo(lcMail).noquote()
            << "Brevane email: no SPECIAL-USE advertised; using the existing folder named Archive";
    return found->name;
}

IMAPResult<IMAPSession::Archived> IMAPSession::archive(qint64 uid, const QString &mailbox)
{
    IMAPArchivePlan plan(uid, mailbox);
    IMAPArchivePlan::Step step = plan.start();
    while (step.kind == IMAPArchivePlan::Step::Kind::send) {
        const IMAPResult<Reply> reply = command(step.command);
        if (!reply.ok())
            return reply.error();
        step = plan.next(reply.value().ok);
    }
    switch (step.kind) {
    case IMAPArchivePlan::Step::Kind::archived:
        return Archived::moved;
    case IMAPArchivePlan::Step::Kind::copiedOnly:
        qCInfo(lcMail).noquote()
            << "Brevane email: server refused UID EXPUNGE; the original stays in the inbox flagged deleted";
        return Archived::copiedOnly;
    case IMAPArchivePlan::Step::Kind::failed:
    case IMAPArchivePlan::Step::Kind::send:
        break;
    }
    return error(IMAPError::Kind::badResponse, step.text);
}

} // namespace brevane
