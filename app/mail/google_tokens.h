#pragma once

#include "app/mail/imap_session.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace brevane {

class Keychain;
class UserAlerts;
class UserDefaults;

// The installed app's registration at Google. Settings, never built in: the client secret of an
// installed app is no secret, but it is the owner's to hand out, not the program's.
struct GoogleOAuthSettings
{
    QUrl tokenEndpoint;
    QUrl revokeEndpoint;
    QString clientID;
    QString clientSecret;
};

// The keyring item of the one Google sign-in: the refresh token alone, unbound, since it only ever
// goes to the token and revocation endpoints.
inline constexpr char kGoogleRefreshAccount[] = "gmail-oauth-refresh";
// True while Google rejects the stored grant; Preferences asks for a new sign-in then.
inline constexpr char kGoogleGrantRejectedKey[] = "googleGrantRejected";

// Requests to Google's endpoints (form POSTs to the token service, GETs of the Gmail feed) from one
// thread of their own with its network manager, so that watchers may call them from their serial
// queues and wait (bounded) for the answer. Certificates are checked against the system's
// authorities (plus any given for tests); never ignored. Every request has one deadline for the
// whole exchange, counted from its start whatever keeps arriving, and is aborted there; a body over
// kMaxBodyBytes (declared or received) ends it at once with an error, so a peer that answers
// without end costs neither memory nor a request that stays open.
class GoogleHTTPWorker
{
public:
    // A token answer is under 1 KiB and Gmail's feed lists at most 20 short entries (a few KiB):
    // 1 MiB is far beyond either.
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    struct Answer
    {
        QJsonObject json; // empty when there is no body or it is no JSON object
        int status = 0;
        std::optional<QByteArray> retryAfter;
        QByteArray body;
    };

    // A request under way; cancel() from any thread aborts it, and its answer is never delivered.
    class Pending
    {
    public:
        void cancel();

    private:
        friend class GoogleHTTPWorker;
        std::atomic<bool> m_cancelled {false};
        // Both set once, before the request is handed to the worker.
        std::function<void()> m_abort;
        std::function<void()> m_onCancel; // wakes a caller that waits for the answer
    };
    // Told the handle of a blocking request as soon as it is under way, so that another thread can
    // cancel it.
    using Started = std::function<void(const std::shared_ptr<Pending> &)>;

    // `limit` is each request's whole-exchange deadline.
    GoogleHTTPWorker(std::chrono::milliseconds limit, QList<QSslCertificate> extraCaCertificates = {});
    ~GoogleHTTPWorker();
    Q_DISABLE_COPY_MOVE(GoogleHTTPWorker)

    // Blocks the caller (never the main thread) until the answer, the deadline, where the request
    // is aborted ("token endpoint timed out"), or a cancel.
    [[nodiscard]] IMAPResult<Answer> post(
        const QUrl &url, const QByteArray &body, const Started &started = {});
    // Returns at once; `done` runs on the worker's thread unless the request was cancelled first.
    std::shared_ptr<Pending> postInBackground(
        const QUrl &url, const QByteArray &body, std::function<void(IMAPResult<Answer>)> done);
    // A GET with the given header fields; returns at once, `done` runs on the worker's thread unless
    // the request was cancelled first.
    [[nodiscard]] std::shared_ptr<Pending> getInBackground(const QUrl &url,
        const QList<std::pair<QByteArray, QByteArray>> &headers,
        std::function<void(IMAPResult<Answer>)> done);

    // At quit: cancels every request under way and every one asked for later, so that no caller keeps
    // waiting for a peer that is slow to answer.
    void abortAll();

private:
    struct Request;
    std::shared_ptr<Pending> start(
        Request request, std::function<void(IMAPResult<Answer>)> done, std::function<void()> onCancel = {});

    std::chrono::milliseconds m_limit;
    QList<QSslCertificate> m_extraCaCertificates;
    class Poster;
    Poster *poster();

    std::once_flag m_started;
    std::unique_ptr<QThread> m_thread;
    Poster *m_poster = nullptr;

    std::mutex m_requestsLock;
    std::vector<std::weak_ptr<Pending>> m_requests;
    bool m_aborted = false;
};

// The access tokens of the Gmail mailbox that signs in with Google: the refresh token from the
// keyring traded at the token endpoint, the access token cached until a minute before it expires, a
// backoff after the token service failed for now, and sign-out (forget every token here, revoke the
// grant at Google, tell the user when that fails). One per application, held by the mail feature.
// accessToken() runs on the watchers' queues; signOut() on the main thread and never waits there.
class GoogleTokens
{
public:
    using Clock = std::function<QDateTime()>;

    GoogleTokens(GoogleOAuthSettings settings, Keychain &keychain, UserDefaults &defaults,
        std::weak_ptr<UserAlerts> alerts, GoogleHTTPWorker &http, Clock clock);
    ~GoogleTokens();
    Q_DISABLE_COPY_MOVE(GoogleTokens)

    // Blocks up to the worker's limit. `auth` when not signed in or the grant was rejected;
    // `badResponse` with the failure text for a transient failure (the watcher tries later).
    // `started` gets the refresh request's handle when one goes to the token endpoint.
    [[nodiscard]] IMAPResult<QString> accessToken(const GoogleHTTPWorker::Started &started = {});
    // Main thread. Removes the refresh token, clears the cache and the backoff, and revokes the grant
    // in the background. `done` (main thread) gets whether the token was removed.
    void signOut(std::function<void(bool removed)> done = {});
    // Called by a finished sign-in: the first access token and its lifetime.
    void cacheSignIn(const QString &accessToken, double lifetimeSeconds);

    // Main thread, after "googleGrantRejected" changed in the defaults (Preferences redraws its
    // mailbox cards).
    std::function<void()> onGrantRejectedChanged;

private:
    void setGrantRejected(bool rejected);

    const GoogleOAuthSettings m_settings;
    Keychain &m_keychain;
    UserDefaults &m_defaults;
    std::weak_ptr<UserAlerts> m_alerts;
    GoogleHTTPWorker &m_http;
    const Clock m_clock;
    // Held only while the values below are read or written, never across a request.
    std::mutex m_lock;
    std::optional<QString> m_cachedToken;
    QDateTime m_tokenExpiry;
    std::optional<QDateTime> m_refreshBlockedUntil;
    // Raised by each sign-out: a refresh that started before it never fills the cache after it.
    quint64 m_signInGeneration = 0;
    // Answers queued to the main thread are dropped once this object is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace brevane
