#pragma once

#include "core/api/agent_event.h"
#include "core/api/local_api_port.h"
#include "core/cards/rate_limiter.h"
#include "platform/dispatch/scheduler.h"

#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace brevane {

class ActivityModel;
class Keychain;

// The loopback HTTP/1.1 server through which scripts on this machine post cards and the hook commands
// of coding agents report that a run finished or needs the user. It listens on 127.0.0.1 only, answers
// every request with one small JSON reply and closes the connection. Every request must carry the
// bearer token, which lives in the Secret Service ("local-api-token") and is made on first use.
// The token is read off the main thread; until it is known (a locked keyring can take the user's
// time) every request is refused as unauthorised.
//
// The shell makes one on first use, installs `onAgent` and calls start(6) once; it then runs until the
// process ends. The object itself lives on the main thread; the listener and every connection live on
// the server's own thread ("com.brevane.api"), where requests are read, checked and answered one read
// at a time. Cards go to the card model through ActivityModel::post, which moves them to the main
// thread; agent events go to `onAgent` on the server's thread. The card model must outlive the server.
// Time comes from the scheduler alone: the rate limit reads its clock, and the read deadlines fall due
// on it (on the main thread) and are carried out on the server's thread, so tests drive both by hand.
class PostServer final
{
public:
    static constexpr quint16 kPort = kLocalAPIPort;
    // The account of the bearer token in the Secret Service.
    static constexpr char kTokenAccount[] = "local-api-token";
    static constexpr qint64 kRateLimitEvents = 60;
    static constexpr double kRateLimitWindow = 10.0;
    // The most connections open at once. One more makes the slowest of them give way
    // (PostServerSlots, which also holds how long a connection has for its head and its request).
    static constexpr qsizetype kMaxOpenConnections = 16;
    static constexpr double kRetryDelay = 1.5;
    // After a token that could not be read (a locked keyring, no Secret Service) the server reads
    // again, without asking to unlock, this long later, and twice as long after each further miss,
    // up to kTokenRetryMaxDelay.
    static constexpr double kTokenRetryDelay = 30.0;
    static constexpr double kTokenRetryMaxDelay = 600.0;

    using AgentCallback = std::function<void(const AgentEvent &event, const std::optional<QString> &host)>;

    // Starts loading the token (asking the desktop to unlock a locked keyring), or making and saving
    // a new one when there is none. Does not listen yet. `port` is 0 in tests (any free port; see
    // listeningPort()). Retries and the connections' read deadlines are scheduled on `scheduler`,
    // whose clock is also the rate limit's; it and `keychain` must outlive the server.
    PostServer(ActivityModel &model, Scheduler &scheduler, Keychain &keychain, quint16 port);
    // Closes the listener and every connection and stops the server's thread.
    ~PostServer();
    Q_DISABLE_COPY_MOVE(PostServer)

    // Each accepted agent hook event with the request's "X-Brevane-Host" value, called on the server's
    // thread before the reply is sent. Install before start(); the installer hops to the main thread.
    AgentCallback onAgent;

    // Opens the listener on the server's thread. When that fails, or the listener fails later, the
    // failure is logged and, while `retries` is 1 or more, start(retries - 1) runs 1.5 s later on the
    // main thread. Does nothing while a listener is open. Main thread.
    void start(int retries);

    // A token just made and stored in the keyring by someone else (Preferences, when the item was
    // missing): the server takes it, so the token the hooks read is the one it accepts. Main thread.
    void useToken(const QString &token);

    // The other copies of the application that ran beside this one have ended: copies started
    // together may each have made and stored a token of their own, the last store winning. The
    // server reads the keyring again (no prompt, nothing cached) and serves what it holds, unless a
    // token of this server's was stored since the read was asked for (that store comes later, so the
    // keyring will hold it). Main thread.
    void takeStoredToken();

    // True once the server knows its token. Any thread.
    [[nodiscard]] bool hasToken() const;

    // The port the listener is bound to; 0 while none is open. Any thread.
    [[nodiscard]] quint16 listeningPort() const { return m_listeningPort.load(); }

    // Replaces the rate limit: benchmarks only. Call before start().
    void setRateLimitForTesting(qint64 maxEvents, double window, RateLimiter::Clock clock);

private:
    class Listener;
    class SharedToken;

    void scheduleRetry(int retries);
    void loadToken(bool askToUnlock);

    ActivityModel &m_model;
    Keychain &m_keychain;
    Scheduler &m_scheduler;
    const quint16 m_port;
    // Written on the main thread once the token is known, read by the listener for every request.
    std::shared_ptr<SharedToken> m_token;
    std::unique_ptr<ScheduledWork> m_tokenRetry;
    double m_tokenRetryDelay = kTokenRetryDelay;
    // Tokens of this server handed to the keyring: a read asked for before the last of them is older
    // than what the keyring holds.
    quint64 m_tokensStored = 0;
    std::shared_ptr<RateLimiter> m_rateLimiter;
    std::atomic<quint16> m_listeningPort = 0;

    // A QThread running its own event loop rather than a SerialQueue: QTcpServer and QTcpSocket deliver
    // their work as events to the thread they live on, and a SerialQueue's worker runs plain tasks one
    // after another without an event loop. A task that ran one would hold the queue for the server's
    // whole life, so the queue would be a thread in disguise.
    QThread m_thread;
    // Lives on m_thread; deleted there when the thread finishes.
    Listener *m_listener = nullptr;
    // The main thread's end of the listener's failure reports; a report still queued when the server
    // goes is dropped with it.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<ScheduledWork> m_retryWork;
};

} // namespace brevane
