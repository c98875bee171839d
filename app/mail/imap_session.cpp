/*
 * Runs a mail session over TLS for callers that block: the socket lives on a thread of its own,
 * and an operation waits on a condition variable until that thread reports. send() queues a
 * command to the socket, the answer gathers in Shared, and collect() takes it in pieces through
 * receive() until the scanner finds the status for the command's tag. connect() comes first, then
 * a login, then the mailbox commands. The byte counters and limits in Shared serve one operation
 * at a time, so operations must not overlap; stop() may come from another thread.
 */
#include "app/mail/imap_session.h"

#include "core/mail/imap_archive_plan.h"
#include "core/mail/imap_command.h"
#include "core/mail/imap_response_scanner.h"
#include "platform/logging/logging.h"

#include <QMetaObject>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <limits>
#include <mutex>

namespace brevane {

namespace {

using Clock = std::chrono::steady_clock;

// What the socket keeps decrypted before the session takes it: reads stay this size however fast
// the server sends.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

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
    // The first failure stays: later ones do not replace it and nothing clears it, so a session
    // that failed cannot be used again.
    std::optional<IMAPError> failure;
    QByteArray incoming;
    qint64 written = 0;
    // Bytes taken from the socket so far, and how many the running operation allows in all: the
    // connection stops reading and fails past it, so a server that sends without end costs no
    // memory while the session is busy elsewhere.
    qint64 received = 0;
    // A total to compare with `received`, not a remainder; without bound until the first
    // allowNextBytes().
    qint64 receiveLimit = std::numeric_limits<qint64>::max();
    QString receiveLimitText;

    // Notifies after the lock is released, so that a woken caller does not run straight into it. A
    // change made without the notify could leave a caller asleep until its deadline.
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

    // Runs on the session's thread, because the socket has to be made on the thread that will use
    // it. The handlers are connected before the connection starts, so no early signal is lost.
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
        m_socket->setReadBufferSize(kSocketReadBuffer);
        QObject::connect(m_socket, &QSslSocket::readyRead, this, [this] {
            const QByteArray bytes = m_socket->readAll();
            bool over = false;
            m_shared->update([&] {
                // The piece is counted before the test, and one that crosses the limit is dropped
                // whole. With 500 bytes received and 1000 more allowed the limit is 1500: a piece
                // that brings the total to 1501 fails.
                m_shared->received += bytes.size();
                over = m_shared->received > m_shared->receiveLimit;
                if (!over)
                    m_shared->incoming += bytes;
                else if (!m_shared->failure)
                    m_shared->failure = IMAPError {IMAPError::Kind::badResponse, m_shared->receiveLimitText,
                        QAbstractSocket::UnknownSocketError};
            });
            // Kept outside the update: abort() can emit disconnected at once, and that handler
            // locks the same mutex, which would deadlock.
            if (over)
                m_socket->abort();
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
                // A server that closes is an ordinary end and not a failure; receive() still hands
                // out what arrived before.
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
        // Also follows a failure or an abort. The waiting code tests `stopped` and `failure`
        // before this flag, so the cause is what gets reported.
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
        // There is no socket yet when stop() comes before connect().
        if (m_socket)
            m_socket->abort();
    }

private:
    std::shared_ptr<Shared> m_shared;
    QSslSocket *m_socket = nullptr;
    QStringList m_sslErrors;
};

// The connection gets no parent, since an object with one cannot be moved to another thread. The
// thread idles until connect() queues the start.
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

// The socket is deleted on its own thread while the event loop still runs, and the loop ends after
// that. No LOGOUT is sent. Run on the session's own thread, the blocking call would deadlock.
IMAPSession::~IMAPSession()
{
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection] { delete connection; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

qint64 IMAPSession::bytesReceived() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->received;
}

// The flag wakes a waiting caller at once; the socket is then cut on its own thread. Nothing
// clears the flag, so later sends and reads end with `closed`.
void IMAPSession::stop()
{
    m_shared->update([this] { m_shared->stopped = true; });
    Connection *connection = m_connection;
    QMetaObject::invokeMethod(
        connection, [connection] { connection->abort(); }, Qt::QueuedConnection);
}

// Waits twice, each time up to the wait limit: for the connection with its TLS handshake, then for
// the greeting. With a limit of 30 s it can take about 60 s.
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
        // The order matters: a stop or a failure can end the stream too, so the more exact cause
        // is tested first.
        if (m_shared->stopped)
            return error(IMAPError::Kind::closed);
        if (m_shared->failure)
            return *m_shared->failure;
        if (!settled)
            return error(IMAPError::Kind::timeout);
        if (!m_shared->encrypted)
            return error(IMAPError::Kind::closed);
    }

    // The greeting is read and not looked at: after a BYE the next command simply fails. It is one
    // line, bounded like any other, and its limit counts whatever keeps arriving.
    const IMAPResponseScanner::Limits limits;
    allowNextBytes(
        limits.line + 2, QStringLiteral("a response line is longer than %1 bytes").arg(limits.line));
    const Clock::time_point greetedBy = Clock::now() + m_options.waitLimit;
    // Counted here as well, because bytes that came before allowNextBytes() are outside its limit.
    qint64 greeting = 0;
    for (;;) {
        if (Clock::now() >= greetedBy)
            return error(IMAPError::Kind::timeout);
        IMAPResult<QByteArray> bytes = receive(greetedBy);
        if (!bytes.ok())
            return bytes.error();
        const qsizetype end = bytes.value().indexOf('\n');
        // The sum leaves out the line feed but holds the carriage return, hence the one extra.
        // Were the limit 10, ten characters and a CR would make 11 and pass, and 12 would fail.
        // The 2 above makes room for both line end bytes.
        if (greeting + (end < 0 ? bytes.value().size() : end) > limits.line + 1)
            return error(IMAPError::Kind::badResponse,
                QStringLiteral("a response line is longer than %1 bytes").arg(limits.line));
        if (end >= 0)
            break;
        greeting += bytes.value().size();
    }
    return std::monostate {};
}

QString IMAPSession::nextTag()
{
    ++m_tagCounter;
    return IMAPCommand::tag(m_tagCounter);
}

// Returns when the socket has written the bytes, not when the server has answered. The target is a
// running total: with 300 bytes written before, a command of 40 is done at 340. This needs other
// writes to stay out meanwhile.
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
    // Tested before the end of the stream: the command went out, and the server may have answered
    // before it closed, which receive() will find.
    if (m_shared->written >= target)
        return std::monostate {};
    if (!settled)
        return error(IMAPError::Kind::timeout);
    return error(IMAPError::Kind::closed);
}

// Hands out whatever waits, be it part of a line or several. The state is read again after the
// wait, so bytes that are there at the deadline still count, and a failure is reported once the
// bytes before it are taken.
IMAPResult<QByteArray> IMAPSession::receive(Clock::time_point deadline)
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait_until(lock, deadline, [this] {
        return !m_shared->incoming.isEmpty() || m_shared->failure || m_shared->stopped
            || m_shared->endOfStream;
    });
    if (m_shared->stopped)
        return error(IMAPError::Kind::closed);
    // Bytes that arrived with the end of the stream are still an answer. All of them at once: the
    // connection bounds how much can wait here.
    if (!m_shared->incoming.isEmpty())
        return std::exchange(m_shared->incoming, QByteArray());
    if (m_shared->failure)
        return *m_shared->failure;
    if (m_shared->endOfStream)
        return error(IMAPError::Kind::closed);
    return error(IMAPError::Kind::timeout);
}

// The limit stays in force until the next call, so what the server sends between two commands is
// bounded too.
void IMAPSession::allowNextBytes(qint64 count, QString overText)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->receiveLimit = m_shared->received + count;
    m_shared->receiveLimitText = std::move(overText);
}

// Reads until the status for `tag` is known. A refusal is a Reply with `ok` false and not an
// error, so each caller decides what it means.
IMAPResult<IMAPSession::Reply> IMAPSession::collect(const QString &tag, bool answerContinuation)
{
    IMAPResponseScanner scanner(tag.toUtf8());
    // The bytes of a whole answer, and a little more so that the scanner, which knows which bound
    // broke, is the one to tell.
    const IMAPResponseScanner::Limits limits;
    allowNextBytes(limits.answer + kSocketReadBuffer,
        QStringLiteral("the answer is larger than %1 bytes").arg(limits.answer));
    // One limit for the whole response, counted in wall time: a server that trickles bytes, or
    // sends without end, cannot hold the caller longer.
    const Clock::time_point deadline = Clock::now() + m_options.waitLimit;
    QByteArray response;
    bool continuationAnswered = false;
    for (;;) {
        // receive() returns waiting bytes even past the deadline, so without this test a server
        // that keeps sending would keep the loop running.
        if (Clock::now() >= deadline)
            return error(IMAPError::Kind::timeout);
        IMAPResult<QByteArray> bytes = receive(deadline);
        if (!bytes.ok())
            return bytes.error();
        response += bytes.value();
        // The scanner gets everything read so far and not just the new piece, so a line or literal
        // split between two reads reaches it whole.
        scanner.scan(response);
        if (scanner.problem() != IMAPResponseScanner::Problem::none)
            return error(IMAPError::Kind::badResponse, scanner.problemText());
        if (const std::optional<bool> status = scanner.status())
            return Reply {*status, response};
        // One answer at most: after a second continuation the loop just goes on to the tagged
        // status or the deadline.
        if (answerContinuation && !continuationAnswered && scanner.sawContinuation()) {
            continuationAnswered = true;
            if (IMAPStatus sent = send(IMAPCommand::continuationAnswer()); !sent.ok())
                return sent.error();
        }
    }
}

// Does not answer continuations. Each command gets a fresh tag, by which the scanner knows the
// status that belongs to it.
IMAPResult<IMAPSession::Reply> IMAPSession::command(const QString &text)
{
    const QString tag = nextTag();
    if (IMAPStatus sent = send(IMAPCommand::line(tag, text)); !sent.ok())
        return sent.error();
    return collect(tag, false);
}

// Gives `auth` when the server refused the login; a broken connection or a timeout keeps its own
// kind, so it does not pass for a wrong password.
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

// Does not use command(), because a refusal needs a second write before its tagged status comes.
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
    // An IMAP UID set cannot be empty, so no command is sent.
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

// A broken connection, a refused LIST and a list without a match all give nullopt; the caller
// cannot tell them apart.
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

// The plan picks the commands and this loop sends them, feeding back whether the server accepted
// each. A connection error returns from the middle, and steps the server has already carried out
// are not undone.
IMAPResult<IMAPSession::Archived> IMAPSession::archive(qint64 uid, const QString &mailbox)
{
    IMAPArchivePlan plan(uid, mailbox);
    IMAPArchivePlan::Step step = plan.start();
    while (step.kind == IMAPArchivePlan::Step::Kind::send) {
        const IMAPResult<Reply> reply = command(step.command);
        if (!reply.ok())
            return reply.error();
        // A refusal is not an error at this point: the plan may follow it with another command or
        // with an end state.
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
    // Cannot occur after the loop; named so that the switch covers this kind too.
    case IMAPArchivePlan::Step::Kind::send:
        break;
    }
    return error(IMAPError::Kind::badResponse, step.text);
}

} // namespace brevane
