#include "app/api/post_server.h"

#include "app/api/agent_log.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "core/api/agent_log_text.h"
#include "core/api/post_server_guard.h"
#include "core/api/post_server_log_text.h"
#include "core/api/post_server_reply.h"
#include "core/api/post_server_routes.h"
#include "core/api/post_server_slots.h"
#include "core/api/request_buffer.h"
#include "core/base/reference_date.h"
#include "platform/logging/latency_trace.h"
#include "platform/logging/logging.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brevane {

namespace {

// The rate limiter's clock: seconds since 2001-01-01 00:00 UTC.

double secondsSinceReferenceDate(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch() - kReferenceDateMSecsSinceUnixEpoch) / 1000.0;
}

} // namespace

class PostServer::SharedToken
{
public:
    [[nodiscard]] QString value() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_value;
    }
    void set(const QString &value)
    {
        const QMutexLocker lock(&m_mutex);
        m_value = value;
    }

private:
    mutable QMutex m_mutex;
    QString m_value; // empty until known: an empty token authorises nothing
};

// The listener and its connections, on the server's thread. Every connection is counted from its
// acceptance until it is closed, carries its request buffer and the time it was accepted, and gets at
// most one reply. Its deadlines (PostServerSlots) are kept on the scheduler's clock; one sweep at a
// time waits on the scheduler for the earliest of them, so a flood of connections leaves no pile of
// timers behind.
class PostServer::Listener final : public QObject
{
public:
    struct Setup
    {
        ActivityModel *model = nullptr;
        std::shared_ptr<const SharedToken> token;
        // The clock of the read deadlines and what wakes their sweep.
        Scheduler *scheduler = nullptr;
        std::shared_ptr<RateLimiter> rateLimiter;
        AgentCallback onAgent;
        QString home;
        std::atomic<quint16> *listeningPort = nullptr;
        // Asks the main thread for start(retries) after the retry delay.
        std::function<void(int retries)> retry;
    };

    explicit Listener(Setup setup)
        : m_setup(std::move(setup))
        , m_expiries(std::make_shared<Expiries>())
    {
        m_expiries->listener = this;
    }

    ~Listener() override
    {
        {
            // A sweep that falls due from now on finds nobody; one already posted here is dropped with
            // this object.
            const QMutexLocker lock(&m_expiries->mutex);
            m_expiries->listener = nullptr;
        }
        delete m_server;
        // Closing a socket announces its disconnection; nothing here may hear that any more.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
        }
        m_open.clear();
        m_setup.listeningPort->store(0);
    }

    Q_DISABLE_COPY_MOVE(Listener)

    void listen(quint16 port, int retries)
    {
        if (m_server)
            return;
        auto *server = new QTcpServer(this);
        // Loopback only: nothing on the network can reach the API, whatever the token.
        if (!server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
            const QString error = server->errorString();
            delete server;
            qCInfo(lcApi).noquote() << PostServerLogText::failedToStart(error, retries >= 1);
            if (retries >= 1)
                m_setup.retry(retries - 1);
            return;
        }
        m_server = server;
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                accept(socket);
        });
        // Qt stops accepting after any error but a passing one (too many open files, say): the
        // listener has failed.
        connect(server, &QTcpServer::acceptError, this, [this, server, retries] {
            qCInfo(lcApi).noquote() << PostServerLogText::failed(server->errorString(), retries >= 1);
            if (m_server == server)
                m_server = nullptr;
            m_setup.listeningPort->store(0);
            server->close();
            server->deleteLater();
            if (retries >= 1)
                m_setup.retry(retries - 1);
        });
        m_setup.listeningPort->store(server->serverPort());
        qCInfo(lcApi).noquote() << PostServerLogText::listening(server->serverPort());
    }

private:
    struct Connection
    {
        RequestBuffer request;
        // Milliseconds since the epoch on the scheduler's clock.
        qint64 acceptedAt = 0;
        quint64 number = 0;
        bool replied = false;

        [[nodiscard]] PostServerSlots::Open slot() const
        {
            return {.acceptedAt = acceptedAt,
                .number = number,
                .headRead = request.head().has_value(),
                .answered = replied};
        }
    };

    // Where the sweep, which falls due wherever the scheduler runs its work (the main thread), finds
    // the listener to carry it out on the server's thread.
    struct Expiries
    {
        QMutex mutex;
        Listener *listener = nullptr; // null once the listener is going
    };

    void accept(QTcpSocket *socket)
    {
        // Connections outlive a listener that failed.
        socket->setParent(this);
        socket->setReadBufferSize(RequestBuffer::maxReadBytes);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
        // From acceptance, not from the last byte: a trickle of bytes does not keep a slot.
        const qint64 time = now();
        if (qsizetype(m_open.size()) >= kMaxOpenConnections && !makeRoom()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        const Connection connection {RequestBuffer(), time, ++m_accepted, false};
        m_open.emplace(socket, connection);
        if (const std::optional<qint64> deadline = PostServerSlots::deadline(connection.slot());
            deadline && (!m_sweep || *deadline < m_sweepAt))
            scheduleSweep(*deadline);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { receive(socket); });
        // A client sends its request as soon as it is connected: what is there already is read now,
        // before the next connection can make this one give way unheard.
        if (socket->bytesAvailable() > 0)
            receive(socket);
        else
            (void)socket->waitForReadyRead(0);
    }

    void receive(QTcpSocket *socket)
    {
        const auto found = m_open.find(socket);
        if (found == m_open.end() || found->second.replied)
            return;
        Connection &connection = found->second;
        while (socket->bytesAvailable() > 0) {
            const QByteArray bytes = socket->read(RequestBuffer::maxReadBytes);
            if (bytes.isEmpty())
                break;
            connection.request.append(bytes);
            if (connection.request.isOverLimit()) {
                drop(socket);
                return;
            }
            // The reply may close the socket and end its bookkeeping at once: nothing after this.
            if (handle(socket, connection))
                return;
        }
        // The peer ended its side, or the read failed, before the request was complete.
        if (socket->state() != QAbstractSocket::ConnectedState)
            drop(socket);
    }

    // True when the request is finished (and answered).
    bool handle(QTcpSocket *socket, Connection &connection)
    {
        using Stage = RequestBuffer::Stage;
        using RouteKind = HTTPRequestParser::AgentRoute::Kind;
        const Stage stage = connection.request.stage();
        if (stage == Stage::readingHead || stage == Stage::readingBody)
            return false;
        LatencyTrace::mark("api: request read");
        const RequestBuffer::Head head = *connection.request.head();
        std::optional<AgentSource> source;
        if (head.route.kind == RouteKind::agent && head.route.source)
            source.emplace(*head.route.source);

        if (stage == Stage::bodyTooLarge) {
            // Such a request is answered unguarded, so it does not count against the rate limit.
            if (!source) {
                respond(socket, connection, PostServerReply::bodyTooLarge());
                return true;
            }
            if (const auto refusal = authorize(head, source)) {
                respond(socket, connection, refusal->reply);
                return true;
            }
            deliver(PostServerRoutes::oversizeAgentPost(*source), head.host);
            respond(socket, connection, PostServerReply::agentOversize());
            return true;
        }

        if (const auto refusal = authorize(head, source)) {
            respond(socket, connection, refusal->reply);
            return true;
        }
        const QByteArray body = connection.request.body();
        switch (head.route.kind) {
        case RouteKind::none: {
            PostServerRoutes::CardPost post = PostServerRoutes::cardPost(body, QUuid::createUuid());
            LatencyTrace::mark("api: card parsed");
            if (post.card)
                m_setup.model->post(std::move(*post.card));
            respond(socket, connection, post.reply);
            break;
        }
        case RouteKind::unknown:
            respond(socket, connection, PostServerReply::unknownAgent());
            break;
        case RouteKind::agent: {
            // An agent route always names its source; checked rather than assumed.
            if (!head.route.source) {
                respond(socket, connection, PostServerReply::unknownAgent());
                break;
            }
            const AgentSource agent = *head.route.source;
            PostServerRoutes::AgentPost post = PostServerRoutes::agentPost(agent, body, m_setup.home);
            const PostServerReply reply = post.reply;
            deliver(std::move(post), head.host);
            respond(socket, connection, reply);
            break;
        }
        }
        return true;
    }

    // The guard, every request counted by the rate limiter first. An agent's refusals are logged.
    std::optional<PostServerGuard::Refusal> authorize(
        const RequestBuffer::Head &head, const std::optional<AgentSource> &source)
    {
        const bool withinRateLimit = m_setup.rateLimiter->allow();
        std::optional<PostServerGuard::Refusal> refusal =
            PostServerGuard::check(withinRateLimit, head.text, m_setup.token->value());
        if (refusal && source)
            agentLog(AgentLogText::refused(*source, refusal->reason));
        return refusal;
    }

    void deliver(PostServerRoutes::AgentPost post, const std::optional<QString> &host)
    {
        if (post.logLine)
            agentLog(*post.logLine);
        if (post.event && m_setup.onAgent)
            m_setup.onAgent(*post.event, host);
    }

    // The one reply of a connection, written at once; the connection closes once it is sent.
    void respond(QTcpSocket *socket, Connection &connection, const PostServerReply &reply)
    {
        connection.replied = true;
        socket->write(reply.bytes());
        // Into the kernel now: a peer that has already ended its side would otherwise make Qt close
        // the socket, unsent reply and all, when it reads the end of the stream.
        socket->flush();
        socket->disconnectFromHost();
    }

    // Every slot is taken: the slowest connection gives way, unless all of them are answered already.
    bool makeRoom()
    {
        QList<QTcpSocket *> sockets;
        QList<PostServerSlots::Open> slots;
        for (const auto &[socket, connection] : m_open) {
            sockets.append(socket);
            slots.append(connection.slot());
        }
        const std::optional<qsizetype> slowest = PostServerSlots::givingWay(slots);
        if (!slowest)
            return false;
        drop(sockets[*slowest]);
        return true;
    }

    // Closes a connection without a reply.
    void drop(QTcpSocket *socket)
    {
        if (!m_open.contains(socket))
            return;
        forget(socket);
        socket->abort();
    }

    void forget(QTcpSocket *socket)
    {
        if (m_open.erase(socket) != 0)
            socket->deleteLater();
    }

    [[nodiscard]] qint64 now() const { return m_setup.scheduler->now().toMSecsSinceEpoch(); }

    // The sweep falls due at `at`, on the scheduler's clock as it reads now: the sweep that asks runs
    // on this thread while the clock may have moved on.
    void scheduleSweep(qint64 at)
    {
        m_sweepAt = at;
        m_sweep = m_setup.scheduler->schedule(
            double(std::max<qint64>(at - now(), 0)) / 1000.0, [expiries = m_expiries] {
                const QMutexLocker lock(&expiries->mutex);
                if (Listener *listener = expiries->listener) {
                    QMetaObject::invokeMethod(
                        listener, [listener] { listener->sweep(); }, Qt::QueuedConnection);
                }
            });
    }

    // Drops every unanswered connection whose deadline has passed, then waits for the next one.
    void sweep()
    {
        m_sweep.reset();
        const qint64 time = now();
        std::vector<QTcpSocket *> expired;
        std::optional<qint64> next;
        for (const auto &[socket, connection] : m_open) {
            const std::optional<qint64> deadline = PostServerSlots::deadline(connection.slot());
            if (!deadline)
                continue;
            if (*deadline <= time)
                expired.push_back(socket);
            else
                next = std::min(next.value_or(*deadline), *deadline);
        }
        // The next one waits before anyone can see these closed.
        if (next)
            scheduleSweep(*next);
        for (QTcpSocket *socket : expired)
            drop(socket);
    }

    Setup m_setup;
    const std::shared_ptr<Expiries> m_expiries;
    // The one sweep waiting on the scheduler, if any, and when it falls due.
    std::unique_ptr<ScheduledWork> m_sweep;
    qint64 m_sweepAt = 0;
    quint64 m_accepted = 0;
    QTcpServer *m_server = nullptr;
    // Open connections: accepted, and neither closed by us nor by the peer.
    std::unordered_map<QTcpSocket *, Connection> m_open;
};

PostServer::PostServer(ActivityModel &model, Scheduler &scheduler, Keychain &keychain, quint16 port)
    : m_model(model)
    , m_keychain(keychain)
    , m_scheduler(scheduler)
    , m_port(port)
    , m_token(std::make_shared<SharedToken>())
    , m_rateLimiter(std::make_shared<RateLimiter>(kRateLimitEvents, kRateLimitWindow,
          [&scheduler] { return secondsSinceReferenceDate(scheduler.now()); }))
    , m_mainContext(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("com.brevane.api"));
    loadToken(/*askToUnlock=*/true);
}

// The stored token, or a new one saved for the hooks to read. A token that cannot be read because the
// keyring is locked or not there is not replaced (the item may well be there, and the hooks would lose
// it as soon as the keyring opens): it is read again later, until it can be. Any other failure is
// taken like a missing item, and a new token replaces whatever could not be read; when its save fails
// the server still uses it, and hooks are refused until the next start finds a readable item. The
// token is never logged.
void PostServer::loadToken(bool askToUnlock)
{
    const QPointer<QObject> alive(m_mainContext.get());
    m_keychain.read(
        QString::fromLatin1(kTokenAccount),
        [this, alive](const Keychain::ReadResult &stored) {
            if (!alive)
                return;
            if (stored.kind == Keychain::ReadResult::Kind::found && !stored.text.isEmpty()) {
                m_token->set(stored.text);
                return;
            }
            if (stored.kind == Keychain::ReadResult::Kind::failed
                && (stored.status == SecretStatus::locked
                    || stored.status == SecretStatus::serviceUnavailable)) {
                qCInfo(lcApi).noquote()
                    << QStringLiteral("Brevane post server: the token could not be read from the keyring "
                                      "(%1); requests are refused until it can be, next try in %2 s")
                           .arg(secretStatusName(stored.status))
                           .arg(m_tokenRetryDelay);
                m_tokenRetry = m_scheduler.schedule(m_tokenRetryDelay, [this] { loadToken(false); });
                m_tokenRetryDelay = std::min(m_tokenRetryDelay * 2, kTokenRetryMaxDelay);
                return;
            }
            // Without cryptographic randomness there is no token worth guarding with; none
            // authorises nothing.
            const std::optional<QString> token = Keychain::newToken();
            if (!token)
                return;
            m_token->set(*token);
            ++m_tokensStored;
            m_keychain.save(*token, QString::fromLatin1(kTokenAccount), nullptr);
        },
        askToUnlock ? Keychain::Prompt::whenLocked : Keychain::Prompt::never);
}

void PostServer::useToken(const QString &token)
{
    if (token.isEmpty())
        return;
    // A retry still waiting for a locked keyring must not bring back what it would have read.
    m_tokenRetry.reset();
    // Stored by the caller already; the keyring holds it now.
    ++m_tokensStored;
    m_token->set(token);
}

void PostServer::takeStoredToken()
{
    // What this process read before may be what another copy replaced since.
    m_keychain.clearCache();
    const QPointer<QObject> alive(m_mainContext.get());
    m_keychain.read(
        QString::fromLatin1(kTokenAccount),
        [this, alive, stored = m_tokensStored](const Keychain::ReadResult &result) {
            if (!alive || m_tokensStored != stored)
                return;
            if (result.kind != Keychain::ReadResult::Kind::found || result.text.isEmpty()
                || result.text == m_token->value())
                return;
            m_tokenRetry.reset();
            m_token->set(result.text);
            qCInfo(lcApi).noquote() << QStringLiteral(
                "Brevane post server: serving the token another copy stored in the keyring");
        },
        Keychain::Prompt::never);
}

bool PostServer::hasToken() const
{
    return !m_token->value().isEmpty();
}

PostServer::~PostServer()
{
    // The listener goes with its thread (deleted there when the thread finishes); after this no
    // failure report can be queued, and one still queued is dropped with m_mainContext.
    m_thread.quit();
    m_thread.wait();
}

void PostServer::setRateLimitForTesting(qint64 maxEvents, double window, RateLimiter::Clock clock)
{
    m_rateLimiter = std::make_shared<RateLimiter>(maxEvents, window, std::move(clock));
}

void PostServer::start(int retries)
{
    m_retryWork.reset();
    if (!m_listener) {
        Listener::Setup setup;
        setup.model = &m_model;
        setup.scheduler = &m_scheduler;
        setup.token = m_token;
        setup.rateLimiter = m_rateLimiter;
        setup.onAgent = onAgent;
        setup.home = QDir::homePath();
        setup.listeningPort = &m_listeningPort;
        setup.retry = [this, context = m_mainContext.get()](int next) {
            QMetaObject::invokeMethod(
                context, [this, next] { scheduleRetry(next); }, Qt::QueuedConnection);
        };
        m_listener = new Listener(std::move(setup));
        m_listener->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
        m_thread.start();
    }
    QMetaObject::invokeMethod(
        m_listener, [listener = m_listener, port = m_port, retries] { listener->listen(port, retries); },
        Qt::QueuedConnection);
}

void PostServer::scheduleRetry(int retries)
{
    m_retryWork = m_scheduler.schedule(kRetryDelay, [this, retries] { start(retries); });
}

} // namespace brevane
