/*
 * Runs a browser sign-in as a chain of callbacks: start listens on a loopback port and opens the
 * consent page, the socket handlers buffer each connection's first line until one carries the
 * right path and state, and then the code is posted, the refresh token saved and the access token
 * cached, in that order. m_finished is the shared gate: whoever sets it owes the one call to
 * complete. The HTTP and keyring answers carry m_alive and a QPointer to the socket, since either
 * object may be gone when they arrive.
 */
#include "app/mail/google_sign_in.h"

#include "app/base/keychain.h"
#include "core/mail/google_token.h"
#include "platform/crypto/secure_random.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace brevane {

namespace {

// The request line is all a redirect needs; a browser that sends more before its CR LF is not one.
constexpr qsizetype kMaxRequestLine = 8192;

QString base64URLText(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// None when the generator fails, which start reports as an error. Unpadded base64 turns 64 bytes
// into 86 characters and 32 bytes into 43, so the verifier stays within PKCE's range of 43 to 128.
std::optional<QString> randomURLSafe(qsizetype count)
{
    const std::optional<QByteArray> bytes = SecureRandom::bytes(count);
    return bytes ? std::optional(base64URLText(*bytes)) : std::nullopt;
}

QByteArray resultPage(bool signedIn)
{
    const QByteArray message = signedIn
        ? QByteArrayLiteral(
            "<h2>Signed in.</h2><p>Brevane is connected to your Gmail. You can close this tab.</p>")
        : QByteArrayLiteral("<h2>Sign-in didn't complete.</h2><p>Return to Brevane and try again.</p>");
    const QByteArray body =
        "<html><body style=\"font-family:system-ui,sans-serif;text-align:center;margin-top:12%\">" + message
        + "</body></html>";
    // Content-Length counts the bytes of the whole body, so the body has to be built before the
    // head.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray emptyAnswer(const QByteArray &status)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// disconnectFromHost lets pending bytes go out before it closes, so the page is not cut off; the
// disconnected signal then deletes the socket.
void answerAndClose(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    socket->disconnectFromHost();
}

std::optional<QString> signInAnswerString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

GoogleSignIn::GoogleSignIn(GoogleOAuthSettings oauth, GoogleConsentSettings consent, Keychain &keychain,
    GoogleTokens &tokens, GoogleHTTPWorker &http, Scheduler &scheduler, UrlOpener &browser, QObject *parent)
    : QObject(parent)
    , m_oauth(std::move(oauth))
    , m_consent(std::move(consent))
    , m_keychain(keychain)
    , m_tokens(tokens)
    , m_http(http)
    , m_scheduler(scheduler)
    , m_browser(browser)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &GoogleSignIn::accept);
    connect(&m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (takeFinish())
            complete(m_listener.errorString());
    });
}

// Answers still under way share this flag, read false and return without touching the object; a
// completion still queued is dropped too.
GoogleSignIn::~GoogleSignIn()
{
    *m_alive = false;
}

quint16 GoogleSignIn::port() const
{
    return m_listener.isListening() ? m_listener.serverPort() : 0;
}

void GoogleSignIn::start(Completion completion)
{
    m_completion = std::move(completion);
    const std::optional<QString> verifier = randomURLSafe(64);
    const std::optional<QString> state = randomURLSafe(32);
    if (!verifier || !state) {
        // Neither the listener nor the deadline is running yet, so the flag is set directly
        // instead of through takeFinish.
        m_finished = true;
        complete(QStringLiteral("could not open a local port: no random bytes for the sign-in"));
        return;
    }
    m_verifier = *verifier;
    m_state = *state;
    // Port 0 lets the system pick a free port, so the redirect address can be built only after
    // listen succeeds. It is kept because the token request must repeat the same string.
    if (!m_listener.listen(QHostAddress::LocalHost, 0)) {
        m_finished = true;
        complete(QStringLiteral("could not open a local port: ") + m_listener.errorString());
        return;
    }
    m_redirectURI = QStringLiteral("http://127.0.0.1:%1/oauth").arg(m_listener.serverPort());
    m_deadline = m_scheduler.schedule(kDeadlineSeconds, [this] {
        if (takeFinish())
            complete(QStringLiteral("Sign-in was cancelled."));
    });

    // Only the hash travels through the browser; the verifier follows with the code and proves
    // that both requests come from the same app. The hash covers the verifier's text, not its raw
    // random bytes.
    const QString challenge =
        base64URLText(QCryptographicHash::hash(m_verifier.toUtf8(), QCryptographicHash::Sha256));
    // Offline access with a forced consent prompt makes Google send a refresh token even to an
    // account that agreed before; exchanged fails without one.
    QUrlQuery query;
    query.setQueryItems(
        {{QStringLiteral("client_id"), m_oauth.clientID}, {QStringLiteral("redirect_uri"), m_redirectURI},
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("scope"), m_consent.scope}, {QStringLiteral("code_challenge"), challenge},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("state"), m_state}, {QStringLiteral("access_type"), QStringLiteral("offline")},
            {QStringLiteral("prompt"), QStringLiteral("consent")}});
    QUrl consent = m_consent.authorizationEndpoint;
    consent.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    m_browser.open(consent);
}

void GoogleSignIn::accept()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Covers a connection that closes before its line is complete, whose entry would otherwise
        // stay behind under a dead pointer.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequestLine(socket); });
        m_buffers.insert(socket, {});
    }
}

// Runs on each arrival until the line ends or grows too long. With "GET /oa" buffered it waits;
// once CR LF is there, the line is handed on without it. More than 8192 bytes without CR LF hand
// on an empty line, which is answered with 404. The limit on the read keeps the buffer within 8194
// bytes, a full line and its CR LF.
void GoogleSignIn::readRequestLine(QTcpSocket *socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return;
    *buffer += socket->read(kMaxRequestLine + 2 - buffer->size());
    const qsizetype end = buffer->indexOf("\r\n");
    if (end < 0 && buffer->size() <= kMaxRequestLine)
        return;
    const QByteArray line = end < 0 ? QByteArray() : buffer->first(end);
    // From here the connection is answered once; header bytes that arrive later are not read.
    m_buffers.erase(buffer);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    handleRequestLine(socket, line);
}

void GoogleSignIn::handleRequestLine(QTcpSocket *socket, const QByteArray &line)
{
    // "GET /oauth?code=abc&state=xyz HTTP/1.1" splits into three words, the second being the
    // target. A target with a scheme, as a proxy would get, fails isRelative.
    const QList<QByteArray> parts = line.simplified().split(' ');
    const QUrl target = parts.size() >= 2 ? QUrl(QString::fromUtf8(parts.at(1)), QUrl::StrictMode) : QUrl();
    if (parts.value(0) != "GET" || !target.isValid() || !target.isRelative()
        || target.path() != QStringLiteral("/oauth")) {
        answerAndClose(socket, emptyAnswer("404 Not Found"));
        return;
    }
    const QUrlQuery query(target);
    // The state first: only the browser this sign-in sent may end it, with a code or an error.
    if (!query.hasQueryItem(QStringLiteral("state"))
        || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_state) {
        answerAndClose(socket, emptyAnswer("400 Bad Request"));
        return;
    }
    // A second valid redirect, on a connection accepted before the listener closed, gets a page
    // but starts no second exchange.
    if (!takeFinish()) {
        answerAndClose(socket, resultPage(false));
        return;
    }
    if (query.hasQueryItem(QStringLiteral("error"))) {
        answerAndClose(socket, resultPage(false));
        complete(QStringLiteral("Google refused: ")
            + query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
        return;
    }
    if (!query.hasQueryItem(QStringLiteral("code"))) {
        answerAndClose(socket, resultPage(false));
        complete(QStringLiteral("redirect failed validation"));
        return;
    }
    exchange(socket, query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
}

// The answer hops to the main queue and checks the flag there, on the thread that destroys this
// object, so the object cannot vanish between check and call. The browser's connection stays open
// meanwhile, so its page can show the real outcome.
void GoogleSignIn::exchange(QTcpSocket *socket, const QString &code)
{
    m_http.postInBackground(m_oauth.tokenEndpoint,
        GoogleOAuthForm::body({{QStringLiteral("client_id"), m_oauth.clientID},
            {QStringLiteral("client_secret"), m_oauth.clientSecret}, {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), m_verifier},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("redirect_uri"), m_redirectURI}}),
        [this, alive = m_alive, socket = QPointer<QTcpSocket>(socket)](
            IMAPResult<GoogleHTTPWorker::Answer> answer) {
            MainQueue::async([this, alive, socket, answer = std::move(answer)] {
                if (*alive)
                    exchanged(socket, answer);
            });
        });
}

// The socket is null when the browser has already closed the connection; the sign-in still runs to
// its end without a page.
void GoogleSignIn::exchanged(QTcpSocket *socket, const IMAPResult<GoogleHTTPWorker::Answer> &answer)
{
    const auto fail = [this, socket](const QString &error) {
        if (socket)
            answerAndClose(socket, resultPage(false));
        complete(error);
    };
    if (!answer.ok()) {
        fail(answer.error().text);
        return;
    }
    const std::optional<QString> access =
        signInAnswerString(answer.value().json, QStringLiteral("access_token"));
    const std::optional<QString> refresh =
        signInAnswerString(answer.value().json, QStringLiteral("refresh_token"));
    // Status 200 alone is not enough: both tokens must be present as strings. A 400 with the error
    // "invalid_grant" reads "token exchange failed (HTTP 400): invalid_grant".
    if (answer.value().status != 200 || !access || !refresh) {
        fail(QStringLiteral("token exchange failed (HTTP %1): %2)")
                 .arg(answer.value().status)
                 .arg(signInAnswerString(answer.value().json, QStringLiteral("error"))
                          .value_or(QStringLiteral("?"))));
        return;
    }
    // Seconds; an hour is assumed when the field is missing or not a number.
    const QJsonValue expiresIn = answer.value().json.value(QStringLiteral("expires_in"));
    const double lifetime = expiresIn.isDouble() ? expiresIn.toDouble() : 3600;
    m_keychain.save(*refresh, QString::fromLatin1(kGoogleRefreshAccount),
        [this, alive = m_alive, socket = QPointer<QTcpSocket>(socket), access = *access, lifetime](
            bool saved) {
            if (!*alive)
                return;
            if (!saved) {
                if (socket)
                    answerAndClose(socket, resultPage(false));
                complete(
                    QStringLiteral("Google approved the sign-in, but the token could not be saved to your "
                                   "keyring. Please try signing in again."));
                return;
            }
            // Cached only once the refresh token is stored, so a failed save leaves no access
            // token from this sign-in in the cache.
            m_tokens.cacheSignIn(access, lifetime);
            if (socket)
                answerAndClose(socket, resultPage(true));
            complete(std::nullopt);
        });
}

// Closing the listener stops new connections only; accepted sockets are children of this object
// and can still be answered.
bool GoogleSignIn::takeFinish()
{
    if (m_finished)
        return false;
    m_finished = true;
    m_deadline.reset();
    m_listener.close();
    return true;
}

// Queued even for failures inside start, so the caller's function never runs before start has
// returned. The lambda holds its own copy of the completion and skips an empty one.
void GoogleSignIn::complete(std::optional<QString> error)
{
    MainQueue::async([alive = m_alive, completion = m_completion, error = std::move(error)] {
        if (*alive && completion)
            completion(error);
    });
}

} // namespace brevane
