/*
 * Sends HTTP requests from one worker thread and uses it to keep an OAuth access token fresh for
 * callers that block. A request goes from start() as a queued call to Poster::send(), and its
 * result returns through the reply's finished handler; post() turns that into a wait on a future.
 * accessToken() tries the cache, the backoff, the keyring and then the endpoint, whose answer sets
 * the cache, the backoff or the rejected flag. signOut() clears that state and raises the
 * generation that a refresh compares before it stores a token. m_requestsLock guards the request
 * list, m_lock the token values.
 */
#include "app/mail/google_tokens.h"

#include "app/base/keychain.h"
#include "core/mail/google_token.h"
#include "platform/alerts/user_alerts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <future>

namespace brevane {

namespace {

// Used when a 200 answer has no numeric expires_in. With the margin below, such a token is served
// from the cache for 3540 s.
constexpr double kDefaultLifetime = 3600;
// A cached token is not handed out in its last minute: a poll must finish before it expires.
constexpr qint64 kExpiryMarginSeconds = 60;

// The kind a caller may retry. Timeouts, cancels, keyring refusals and the backoff all use it, so
// that none of them reads as a sign-out.
IMAPError serverError(QString text)
{
    return {IMAPError::Kind::badResponse, std::move(text), QAbstractSocket::UnknownSocketError};
}

// For cases that need a new sign-in: no stored refresh token, a rejected grant, or a sign-out
// during the refresh.
IMAPError authError(QString text)
{
    return {IMAPError::Kind::auth, std::move(text), QAbstractSocket::UnknownSocketError};
}

void oauthLog(const QString &line)
{
    qCInfo(lcMail).noquote() << line;
}

std::optional<QString> tokenAnswerString(const QJsonObject &object, const QString &key)
{
    // An absent key and a value of another JSON type both give nullopt; an empty string is still a
    // value.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// The revoke answer arrives on the worker's thread, so the warning is queued to the main one. The
// closure takes copies because the caller's references may be gone by then.
void showRevokeProblem(const std::weak_ptr<UserAlerts> &alerts, const QString &text)
{
    MainQueue::async([alerts, text] {
        showWarning(alerts, QStringLiteral("Signed out on this computer, but Google may still list Brevane"),
            text
                + QStringLiteral(
                    " Brevane no longer has the key on this computer. To remove the permission at "
                    "Google too, open your Google Account and remove Brevane from your connected apps."));
    });
}

} // namespace

// What one request is: a GET with header fields, or a form POST.
struct GoogleHTTPWorker::Request
{
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Unset means GET; a body that is present but empty is still a POST.
    std::optional<QByteArray> formBody;
    // The error text when the deadline passes.
    QString timeoutText;
};

// Lives on the worker's thread with its network manager.
class GoogleHTTPWorker::Poster : public QObject
{
public:
    Poster(std::chrono::milliseconds limit, QList<QSslCertificate> extraCaCertificates)
        : m_limit(limit)
        , m_extraCaCertificates(std::move(extraCaCertificates))
    { }

    QNetworkReply *send(const Request &request, std::function<void(IMAPResult<Answer>)> done)
    {
        // Made here and not in the constructor, which runs on the caller's thread: a network
        // manager has to be used on the thread that created it.
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        QNetworkRequest http(request.url);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!m_extraCaCertificates.isEmpty())
            configuration.addCaCertificates(m_extraCaCertificates);
        http.setSslConfiguration(configuration);
        for (const auto &[name, value] : request.headers)
            http.setRawHeader(name, value);
        QNetworkReply *reply = nullptr;
        if (request.formBody) {
            http.setHeader(
                QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            reply = m_manager->post(http, *request.formBody);
        } else {
            reply = m_manager->get(http);
        }
        watch(reply, request.timeoutText, std::move(done));
        return reply;
    }

private:
    // Shared by the timer and the reply's handlers. They all run on the worker's thread, so it
    // needs no lock.
    struct Transfer
    {
        QByteArray body;
        bool tooLarge = false;
        bool timedOut = false;
    };

    // The deadline and the size limit both set a flag and abort, and the finished handler turns
    // the flag into an error text. `done` is called from that handler alone.
    void watch(QNetworkReply *reply, const QString &timeoutText, std::function<void(IMAPResult<Answer>)> done)
    {
        auto transfer = std::make_shared<Transfer>();
        // One deadline for the whole exchange: a transfer timeout starts again with every byte, so a
        // peer that trickles would hold the request open for ever.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        // The timer can still fire between the end of the reply and its deferred deletion; a
        // finished reply must not be marked as timed out.
        QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer] {
            if (reply->isFinished())
                return;
            transfer->timedOut = true;
            reply->abort();
        });
        deadline->start(m_limit);
        // Drains what arrived into a body of at most kMaxBodyBytes; more, or a larger declared length,
        // ends the request (aborting finishes it, which runs the handler below).
        const auto take = [reply, transfer] {
            if (transfer->tooLarge || transfer->timedOut)
                return;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const bool declaredTooLarge = length.isValid() && length.toLongLong() > kMaxBodyBytes;
            // Asks for one byte more than may be kept, so that an excess shows. With 1048000 bytes
            // held it reads up to 577: a total of 1048576 passes and 1048577 does not.
            if (!declaredTooLarge)
                transfer->body += reply->read(kMaxBodyBytes + 1 - transfer->body.size());
            if (declaredTooLarge || transfer->body.size() > kMaxBodyBytes) {
                // Set before abort(), because the finished handler can run inside that call and
                // must find the flag.
                transfer->tooLarge = true;
                transfer->body = QByteArray();
                reply->abort();
            }
        };
        // Headers come before the body, so a declared length over the limit ends the request with
        // nothing stored.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, take);
        QObject::connect(reply, &QNetworkReply::readyRead, this, take);
        QObject::connect(reply, &QNetworkReply::finished, this,
            [reply, transfer, take, timeoutText, done = std::move(done)] {
                reply->deleteLater();
                // Picks up bytes that came in with the end. It may find the body too large, so the
                // flags are tested after it.
                take();
                if (transfer->timedOut) {
                    done(serverError(timeoutText));
                    return;
                }
                if (transfer->tooLarge) {
                    done(
                        serverError(QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBodyBytes)));
                    return;
                }
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // An HTTP error status sets reply->error() as well. A 400 from the token endpoint
                // must go on as an Answer, because accessToken() classifies it by its status and
                // JSON; a failure without a status is a transport error.
                if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
                    done(serverError(reply->errorString()));
                    return;
                }
                Answer answer;
                answer.status = status.isValid() ? status.toInt() : 0;
                answer.body = transfer->body;
                answer.json = QJsonDocument::fromJson(answer.body).object();
                if (reply->hasRawHeader("Retry-After"))
                    answer.retryAfter = reply->rawHeader("Retry-After");
                done(answer);
            });
    }

    const std::chrono::milliseconds m_limit;
    QList<QSslCertificate> m_extraCaCertificates;
    QNetworkAccessManager *m_manager = nullptr;
};

GoogleHTTPWorker::GoogleHTTPWorker(
    std::chrono::milliseconds limit, QList<QSslCertificate> extraCaCertificates)
    : m_limit(limit)
    , m_extraCaCertificates(std::move(extraCaCertificates))
{ }

// Qt objects have to be deleted on their own thread, so the poster goes first, while the worker's
// event loop still runs, and the loop ends after that. Run on the worker's thread itself, the
// blocking call would deadlock.
GoogleHTTPWorker::~GoogleHTTPWorker()
{
    if (!m_thread)
        return;
    Poster *poster = m_poster;
    QMetaObject::invokeMethod(
        poster, [poster] { delete poster; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

// Most sessions never sign in with Google: the thread and its network stack
// start with the first request instead of with the application.
GoogleHTTPWorker::Poster *GoogleHTTPWorker::poster()
{
    // The poster gets no parent, since moveToThread() refuses an object that has one; the
    // destructor above deletes it instead.
    std::call_once(m_started, [this] {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("com.brevane.oauth.http"));
        m_poster = new Poster(m_limit, m_extraCaCertificates);
        m_poster->moveToThread(m_thread.get());
        m_thread->start();
    });
    return m_poster;
}

void GoogleHTTPWorker::Pending::cancel()
{
    // The first cancel gets through and later ones do nothing. The flag is set before the abort,
    // so the finished handler that the abort brings about finds the request cancelled and its
    // result is dropped.
    if (m_cancelled.exchange(true))
        return;
    if (m_abort)
        m_abort();
    if (m_onCancel)
        m_onCancel();
}

void GoogleHTTPWorker::abortAll()
{
    std::vector<std::weak_ptr<Pending>> requests;
    {
        // The flag and the list change under one lock, so a request being started is either in the
        // list or sees m_aborted. The cancels run after the lock is released, as they call out to
        // callbacks.
        const std::lock_guard lock(m_requestsLock);
        m_aborted = true;
        requests = std::exchange(m_requests, {});
    }
    for (const std::weak_ptr<Pending> &each : requests)
        if (const std::shared_ptr<Pending> request = each.lock())
            request->cancel();
}

// Queues the request and returns without waiting. After abortAll() nothing is queued: the handle
// comes back cancelled, `onCancel` has run and `done` is never called.
std::shared_ptr<GoogleHTTPWorker::Pending> GoogleHTTPWorker::start(
    Request request, std::function<void(IMAPResult<Answer>)> done, std::function<void()> onCancel)
{
    auto pending = std::make_shared<Pending>();
    pending->m_onCancel = std::move(onCancel);
    // The reply lives on the worker's thread, so the abort is queued there too.
    auto reply = std::make_shared<QPointer<QNetworkReply>>();
    Poster *poster = nullptr;
    {
        // The handle is complete before abortAll() can see it.
        const std::lock_guard lock(m_requestsLock);
        if (!m_aborted) {
            poster = this->poster();
            // Captures the reply holder and not the handle, which would then own itself. The
            // holder is touched on the worker's thread alone. An abort that runs before the send
            // finds it null, and the send then sees the cancelled flag and does nothing.
            pending->m_abort = [poster, reply] {
                QMetaObject::invokeMethod(
                    poster,
                    [reply] {
                        if (*reply)
                            (*reply)->abort();
                    },
                    Qt::QueuedConnection);
            };
            // Drops ended requests at each start, so the list does not grow over a long session.
            std::erase_if(m_requests, [](const std::weak_ptr<Pending> &each) { return each.expired(); });
            m_requests.push_back(pending);
        }
    }
    if (!poster) {
        pending->cancel();
        return pending;
    }
    // The worker holds the request until it ends: an answer reaches `done` whether or not the caller
    // still keeps the handle.
    QMetaObject::invokeMethod(
        poster,
        [poster, request = std::move(request), reply, pending, done = std::move(done)] {
            if (pending->m_cancelled)
                return;
            *reply = poster->send(request, [pending, done](IMAPResult<Answer> answer) {
                if (!pending->m_cancelled)
                    done(std::move(answer));
            });
        },
        Qt::QueuedConnection);
    return pending;
}

std::shared_ptr<GoogleHTTPWorker::Pending> GoogleHTTPWorker::postInBackground(
    const QUrl &url, const QByteArray &body, std::function<void(IMAPResult<Answer>)> done)
{
    return start({url, {}, body, QStringLiteral("token endpoint timed out")}, std::move(done));
}

std::shared_ptr<GoogleHTTPWorker::Pending> GoogleHTTPWorker::getInBackground(const QUrl &url,
    const QList<std::pair<QByteArray, QByteArray>> &headers, std::function<void(IMAPResult<Answer>)> done)
{
    return start({url, headers, std::nullopt, QStringLiteral("request timed out")}, std::move(done));
}

// Must not be called on the worker's thread, which has to deliver the answer this call waits for.
// With a limit of 30 s the wait lasts at most 35 s.
IMAPResult<GoogleHTTPWorker::Answer> GoogleHTTPWorker::post(
    const QUrl &url, const QByteArray &body, const Started &started)
{
    // The worker aborts the request at its deadline, so the answer comes by then; the margin only
    // covers a worker thread slow to get to it.
    constexpr std::chrono::seconds kMargin(5);
    // Whichever comes first, the answer or a cancel, ends the wait.
    struct Outcome
    {
        std::promise<IMAPResult<Answer>> promise;
        // An answer and a cancel can come from two threads at once, and a promise throws when it
        // is set twice. The flag lets the first through and drops the second.
        std::atomic_flag settled;
        void settle(IMAPResult<Answer> result)
        {
            if (!settled.test_and_set())
                promise.set_value(std::move(result));
        }
    };
    auto outcome = std::make_shared<Outcome>();
    std::future<IMAPResult<Answer>> answer = outcome->promise.get_future();
    const std::shared_ptr<Pending> pending = start(
        {url, {}, body, QStringLiteral("token endpoint timed out")},
        [outcome](IMAPResult<Answer> result) { outcome->settle(std::move(result)); },
        [outcome] { outcome->settle(serverError(QStringLiteral("token request cancelled"))); });
    if (started)
        started(pending);
    if (answer.wait_for(m_limit + kMargin) != std::future_status::ready) {
        // This also settles the promise with the cancel text, which is not read: the caller gets
        // the timeout text below.
        pending->cancel();
        return serverError(QStringLiteral("token endpoint timed out"));
    }
    return answer.get();
}

// The keychain, the defaults and the HTTP worker are held by reference and must outlive this
// object.
GoogleTokens::GoogleTokens(GoogleOAuthSettings settings, Keychain &keychain, UserDefaults &defaults,
    std::weak_ptr<UserAlerts> alerts, GoogleHTTPWorker &http, Clock clock)
    : m_settings(std::move(settings))
    , m_keychain(keychain)
    , m_defaults(defaults)
    , m_alerts(std::move(alerts))
    , m_http(http)
    , m_clock(std::move(clock))
{ }

// Callbacks on the main thread test this flag before they touch the object. It is a plain bool, so
// the object has to be destroyed on that thread too.
GoogleTokens::~GoogleTokens()
{
    *m_alive = false;
}

// Checks the cache and the backoff under the lock, reads the keyring and waits for the endpoint
// without it, and takes it again to store the result. The slow part leaves the lock free, so
// signOut() does not wait for a request.
IMAPResult<QString> GoogleTokens::accessToken(const GoogleHTTPWorker::Started &started)
{
    quint64 generation = 0;
    {
        const std::lock_guard lock(m_lock);
        const QDateTime now = m_clock();
        // A token stored at 12:00:00 for 3600 s is served until just before 12:59:00. One with a
        // lifetime of 60 s or less goes to the caller that fetched it but is never served from
        // here.
        if (m_cachedToken && now < m_tokenExpiry.addSecs(-kExpiryMarginSeconds))
            return *m_cachedToken;
        if (m_refreshBlockedUntil && now < *m_refreshBlockedUntil) {
            return serverError(QStringLiteral("Google's token service was unavailable; retrying after %1 s")
                                   .arg(now.secsTo(*m_refreshBlockedUntil)));
        }
        generation = m_signInGeneration;
    }

    const Keychain::ReadResult stored = m_keychain.read(QString::fromLatin1(kGoogleRefreshAccount));
    // A keyring that fails does not show that the user is signed out, so this is a transient
    // error; a missing or empty item is an auth error.
    if (stored.kind == Keychain::ReadResult::Kind::failed) {
        return serverError(QStringLiteral("the keyring refused the Google sign-in token (status %1)")
                               .arg(secretStatusName(stored.status)));
    }
    if (stored.kind == Keychain::ReadResult::Kind::missing || stored.text.isEmpty())
        return authError(QStringLiteral("no Google refresh token stored"));

    const IMAPResult<GoogleHTTPWorker::Answer> posted = m_http.post(m_settings.tokenEndpoint,
        GoogleOAuthForm::body({{QStringLiteral("client_id"), m_settings.clientID},
            {QStringLiteral("client_secret"), m_settings.clientSecret},
            {QStringLiteral("refresh_token"), stored.text},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}),
        started);
    if (!posted.ok())
        return posted.error();
    const GoogleHTTPWorker::Answer &answer = posted.value();

    const std::optional<QString> token = tokenAnswerString(answer.json, QStringLiteral("access_token"));
    // A 200 without a string access_token is no success and falls through to the classification
    // below.
    if (answer.status == 200 && token) {
        const QJsonValue expiresIn = answer.json.value(QStringLiteral("expires_in"));
        const double lifetime = expiresIn.isDouble() ? expiresIn.toDouble() : kDefaultLifetime;
        {
            // For example, a refresh that began in generation 4 finds 5 after a sign-out, and its
            // token is not stored.
            const std::lock_guard lock(m_lock);
            // Signed out while the refresh was under way: the token belongs to a grant that is gone.
            if (generation != m_signInGeneration)
                return authError(QStringLiteral("signed out of Google"));
            m_cachedToken = *token;
            // Milliseconds keep fractions: 3599.5 s becomes 3599500 ms. The clock is read anew, so
            // the lifetime counts from the answer and not from the start of the request.
            m_tokenExpiry = m_clock().addMSecs(qint64(lifetime * 1000));
            m_refreshBlockedUntil.reset();
        }
        setGrantRejected(false);
        return *token;
    }

    // Separates a grant that is gone, which needs the user, from a failure that passes, which
    // needs a delay.
    const GoogleTokenRefresh::Outcome outcome =
        GoogleTokenRefresh::classify(answer.status, tokenAnswerString(answer.json, QStringLiteral("error")),
            GoogleTokenRefresh::retryAfterSeconds(answer.retryAfter));
    if (outcome.kind == GoogleTokenRefresh::Outcome::Kind::signedOut) {
        setGrantRejected(true);
        return authError(QStringLiteral("Google token refresh rejected (%1)").arg(outcome.reason));
    }
    oauthLog(QStringLiteral("Brevane oauth: token refresh failed (%1), not a sign-out; retrying in %2 s")
                 .arg(outcome.reason)
                 .arg(qint64(outcome.after)));
    {
        const std::lock_guard lock(m_lock);
        m_refreshBlockedUntil = m_clock().addMSecs(qint64(outcome.after * 1000));
    }
    return serverError(QStringLiteral("Google token refresh failed (%1)").arg(outcome.reason));
}

// Ends a backoff and clears the rejected flag too, so that trouble with the former grant does not
// outlast the new sign-in.
void GoogleTokens::cacheSignIn(const QString &accessToken, double lifetimeSeconds)
{
    {
        const std::lock_guard lock(m_lock);
        m_cachedToken = accessToken;
        m_tokenExpiry = m_clock().addMSecs(qint64(lifetimeSeconds * 1000));
        m_refreshBlockedUntil.reset();
    }
    setGrantRejected(false);
}

// The tokens in memory are cleared when this returns; the rest is a chain of callbacks that reads
// the stored token, removes it and then asks for its revocation. The read comes first because the
// revocation needs the text that is being removed.
void GoogleTokens::signOut(std::function<void(bool removed)> done)
{
    {
        const std::lock_guard lock(m_lock);
        ++m_signInGeneration;
        m_cachedToken.reset();
        m_tokenExpiry = QDateTime();
        m_refreshBlockedUntil.reset();
    }
    setGrantRejected(false);
    const QString account = QString::fromLatin1(kGoogleRefreshAccount);
    m_keychain.read(account,
        [this, alive = m_alive, account, done = std::move(done)](const Keychain::ReadResult &stored) {
            // The object may be gone by the time the keyring answers. The captured copy of m_alive
            // keeps the flag itself readable.
            if (!*alive)
                return;
            m_keychain.save(QString(), account, [this, alive, stored, done](bool removed) {
                if (!*alive)
                    return;
                // A failed removal is logged and does not stop the revocation, which depends only
                // on what the read returned.
                if (!removed)
                    oauthLog(QStringLiteral(
                        "Brevane oauth: sign-out could NOT remove the refresh token from the keyring"));
                // Without the token text nothing can be revoked, so the user is told. A missing or
                // empty item brings neither a request nor a warning.
                if (stored.kind == Keychain::ReadResult::Kind::failed) {
                    oauthLog(
                        QStringLiteral("Brevane oauth: could not read the token to revoke it (status %1)")
                            .arg(secretStatusName(stored.status)));
                    showRevokeProblem(m_alerts,
                        QStringLiteral("Brevane couldn't read its Google sign-in from the keyring, so it "
                                       "couldn't ask Google to cancel it."));
                } else if (stored.kind == Keychain::ReadResult::Kind::found && !stored.text.isEmpty()) {
                    m_http.postInBackground(m_settings.revokeEndpoint,
                        GoogleOAuthForm::body({{QStringLiteral("token"), stored.text}}),
                        [alerts = m_alerts](const IMAPResult<GoogleHTTPWorker::Answer> &answer) {
                            // A transport failure has no status to classify; it becomes `failed`
                            // with its own text, so one switch handles both.
                            const GoogleTokenRevoke::Outcome outcome = answer.ok()
                                ? GoogleTokenRevoke::classify(answer.value().status,
                                    tokenAnswerString(answer.value().json, QStringLiteral("error")))
                                : GoogleTokenRevoke::Outcome {
                                    GoogleTokenRevoke::Kind::failed, answer.error().text};
                            switch (outcome.kind) {
                            case GoogleTokenRevoke::Kind::revoked:
                                oauthLog(QStringLiteral("Brevane oauth: revoked the grant at Google"));
                                break;
                            case GoogleTokenRevoke::Kind::alreadyGone:
                                oauthLog(QStringLiteral(
                                    "Brevane oauth: Google already had no grant for this token"));
                                break;
                            case GoogleTokenRevoke::Kind::failed:
                                oauthLog(QStringLiteral("Brevane oauth: revoke at Google FAILED (%1)")
                                             .arg(outcome.reason));
                                showRevokeProblem(alerts,
                                    QStringLiteral("Brevane couldn't reach Google to cancel its access (%1).")
                                        .arg(outcome.reason));
                                break;
                            }
                        });
                }
                // Called once the removal has ended, without waiting for the revoke answer.
                if (done)
                    done(removed);
            });
        });
}

// accessToken() calls this from the watchers' queues. The compare and the write are queued
// together to the main thread, where the callback has to run as well.
void GoogleTokens::setGrantRejected(bool rejected)
{
    MainQueue::async([this, alive = m_alive, rejected] {
        if (!*alive)
            return;
        const QString key = QString::fromLatin1(kGoogleGrantRejectedKey);
        // Each successful refresh reports false here; an unchanged value must not write the
        // defaults or redraw Preferences.
        if (m_defaults.boolValue(key) == rejected)
            return;
        m_defaults.setValue(key, rejected);
        if (onGrantRejectedChanged)
            onGrantRejectedChanged();
    });
}

} // namespace brevane
