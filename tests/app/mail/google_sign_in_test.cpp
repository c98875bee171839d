/*
 * Checks a Google sign-in from the consent URL to the stored refresh token. Starting one opens the
 * URL through a recording opener and listens on a loopback port; the test then plays the browser
 * over a plain socket, and an HTTPS stub plays the token endpoint. The state value in the URL ties
 * a redirect to its sign-in, and the outcome comes back through a callback on the main queue. The
 * manual scheduler drives the deadline, so none of the tests waits for it in real time.
 */
#include "app/base/keychain.h"
#include "app/mail/google_sign_in.h"
#include "app/mail/google_tokens.h"
#include "platform/defaults/user_defaults.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_url_opener.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::HttpsStub;

// A sign-in against Google's token endpoint played by an HTTPS stub; the test opens nothing in a
// browser: it reads the consent URL the sign-in handed to the URL opener and sends the browser's
// requests itself.
class GoogleSignInTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    Keychain keychain {store};
    HttpsStub google;
    GoogleHTTPWorker http {std::chrono::milliseconds(20000), {mailtest::TestCA::shared().certificate()}};
    // Built from the stub's URLs, so the stub has to be declared above it. The members below are
    // in turn built from this one and must stay in this order.
    GoogleOAuthSettings oauth {google.url(QStringLiteral("/token")), google.url(QStringLiteral("/revoke")),
        QStringLiteral("client-id"), QStringLiteral("client-secret")};
    GoogleTokens tokens {oauth, keychain, defaults, std::weak_ptr<UserAlerts> {}, http,
        [] { return QDateTime::currentDateTimeUtc(); }};
    ManualScheduler scheduler;
    RecordingUrlOpener browser;
    GoogleSignIn signIn {oauth,
        {QUrl(QStringLiteral("https://accounts.example.test/o/oauth2/auth")),
            QStringLiteral("https://mail.example.test/")},
        keychain, tokens, http, scheduler, browser};
    // The outer optional says whether the sign-in has finished, the inner one holds the error
    // text. A finished sign-in with no inner value is a success.
    std::optional<std::optional<QString>> result;

    void SetUp() override
    {
        // Every test therefore begins with one sign-in already waiting for its redirect.
        signIn.start([this](std::optional<QString> error) { result = error; });
        ASSERT_EQ(browser.opened().size(), 1);
    }
    void TearDown() override { drainMainQueue(); }

    [[nodiscard]] QUrlQuery consent() const { return QUrlQuery(browser.opened().first()); }

    // One browser request on the loopback port: the whole answer, once the sign-in closed it.
    QByteArray get(const QByteArray &requestLine, quint16 port = 0)
    {
        QTcpSocket socket;
        // Port 0 stands for the fixture's own sign-in; tests that start another one pass its port.
        socket.connectToHost(QHostAddress::LocalHost, port ? port : signIn.port());
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        // The server ends its answer by closing the connection, so the disconnect marks the end.
        // The allowance is long because the page may come only after the token exchange.
        EXPECT_TRUE(waitUntil(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000));
        // Picks up bytes that came in between the last read and the check of the socket's state.
        return answer + socket.readAll();
    }
    // The query is sent as given, so the caller does any percent-encoding.
    QByteArray redirect(const QString &query) { return get("GET /oauth?" + query.toUtf8() + " HTTP/1.1"); }
    QString state() const { return consent().queryItemValue(QStringLiteral("state")); }
};

TEST_F(GoogleSignInTest, ConsentPageAndASuccessfulExchange)
{
    const QUrl url = browser.opened().first();
    EXPECT_EQ(url.host(), QStringLiteral("accounts.example.test"));
    // Read now because it is 0 once the sign-in has finished.
    const quint16 port = signIn.port();
    const QList<QPair<QString, QString>> items = consent().queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    EXPECT_EQ(names,
        (QStringList {"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
            "code_challenge_method", "state", "access_type", "prompt"}));
    EXPECT_EQ(consent().queryItemValue("redirect_uri", QUrl::FullyDecoded),
        QStringLiteral("http://127.0.0.1:%1/oauth").arg(port));
    EXPECT_EQ(state().size(), 43);

    google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {
            200, R"({"access_token":"ACCESS","refresh_token":"1//REFRESH","expires_in":3599})"};
    });
    // The code is percent-encoded as in a real redirect. It must be decoded to 4/abc and encoded
    // once more in the form; passing it on undecoded would encode it twice.
    const QByteArray page = redirect("code=4%2Fabc&state=" + state());
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(page.contains("<h2>Signed in.</h2>"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(store->item(QString::fromLatin1(kGoogleRefreshAccount)), QStringLiteral("1//REFRESH"));
    // A request for a new token would raise the stub's count, which the next line holds at one.
    EXPECT_EQ(tokens.accessToken().value(), QStringLiteral("ACCESS")) << "cached: nothing more sent";
    ASSERT_EQ(google.requests().size(), 1);

    // PKCE: the verifier sent to the token endpoint is the one the consent URL's challenge names.
    const QUrlQuery form(QString::fromUtf8(google.requests().first().body));
    const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
    // PKCE allows 43 to 128 characters.
    EXPECT_EQ(verifier.size(), 86);
    // The challenge is the SHA-256 of the verifier's characters as sent, in URL-safe base64
    // without padding.
    EXPECT_EQ(consent().queryItemValue(QStringLiteral("code_challenge")),
        QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/abc"));
    // The token request has to repeat the exact redirect address of the consent URL, port
    // included.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
        QStringLiteral("http://127.0.0.1:%1/oauth").arg(port));
    EXPECT_EQ(signIn.port(), 0) << "the port is closed";
}

// Any local program or page can send requests to the loopback port, so only one with the right
// path and state may end the sign-in.
TEST_F(GoogleSignInTest, RequestsThatAreNotThisSignInsRedirectKeepItWaiting)
{
    // A target other than exactly /oauth gets 404, and so does an empty request line. The right
    // path with a wrong or absent state gets 400, even for an error answer, so a refusal without
    // the state can't cancel the sign-in.
    const struct
    {
        QByteArray requestLine;
        QByteArray status;
    } cases[] = {
        {"GET /favicon.ico HTTP/1.1", "HTTP/1.1 404 Not Found"},
        {"GET /oauthx?code=c&state=" + state().toUtf8() + " HTTP/1.1", "HTTP/1.1 404 Not Found"},
        {"GET /x /oauth?code=c HTTP/1.1", "HTTP/1.1 404 Not Found"},
        {"GET /oauth?code=c&state=wrong HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /oauth?error=access_denied HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"", "HTTP/1.1 404 Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requestLine.toStdString());
        EXPECT_TRUE(get(c.requestLine).startsWith(c.status + "\r\n"));
    }
    // A callback queued by mistake would only show after a drain.
    drainMainQueue();
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(google.requests().isEmpty());

    // The same error with the right state does end it, and with no code to exchange the token
    // endpoint isn't asked.
    const QByteArray refused = redirect("state=" + state() + "&error=access_denied");
    EXPECT_TRUE(refused.contains("<h2>Sign-in didn't complete.</h2>"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("Google refused: access_denied"));
    EXPECT_TRUE(google.requests().isEmpty());
}

TEST_F(GoogleSignInTest, FailedExchangesStoreNothing)
{
    const struct
    {
        const char *name;
        QString query; // after the state
        std::optional<HttpsStub::Response> answer;
        // The text includes the HTTP status and the error name from the body, or "?" where the
        // body has none, as in the 200 answer that lacks a refresh token.
        QString error;
    } cases[] = {
        {"no code", {}, std::nullopt, QStringLiteral("redirect failed validation")},
        {"no refresh token", QStringLiteral("&code=c"), HttpsStub::Response {200, R"({"access_token":"A"})"},
            QStringLiteral("token exchange failed (HTTP 200): ?)")},
        {"refused code", QStringLiteral("&code=c"), HttpsStub::Response {400, R"({"error":"invalid_grant"})"},
            QStringLiteral("token exchange failed (HTTP 400): invalid_grant)")},
    };
    // Saved before the loop, because clearing the opener removes the first URL and state() would
    // then read a later sign-in's.
    const QString firstState = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh sign-in with its own port and state, while the fixture's keeps
        // waiting beside it.
        GoogleSignIn another(oauth,
            {QUrl(QStringLiteral("https://accounts.example.test/auth")), QStringLiteral("scope")}, keychain,
            tokens, http, scheduler, browser);
        std::optional<std::optional<QString>> finished;
        browser.clear();
        another.start([&](std::optional<QString> error) { finished = error; });
        const QString anotherState =
            QUrlQuery(browser.opened().first()).queryItemValue(QStringLiteral("state"));
        EXPECT_NE(anotherState, firstState) << "each sign-in its own state";
        // The case without a code sets no responder, as it fails before any token request.
        if (c.answer)
            google.setResponder([answer = *c.answer](const HttpsStub::Request &) { return answer; });
        const QByteArray page =
            get("GET /oauth?state=" + anotherState.toUtf8() + c.query.toUtf8() + " HTTP/1.1", another.port());
        EXPECT_TRUE(page.contains("<h2>Sign-in didn't complete.</h2>"));
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        EXPECT_EQ(*finished, c.error);
        EXPECT_EQ(store->item(QString::fromLatin1(kGoogleRefreshAccount)), std::nullopt);
    }
    drainMainQueue();
    EXPECT_FALSE(result.has_value()) << "the first sign-in still waits";
}

TEST_F(GoogleSignInTest, DeadlineCancelsAndAnAcceptedRedirectDisarmsIt)
{
    const quint16 port = signIn.port();
    scheduler.advance(GoogleSignIn::kDeadlineSeconds - 1);
    drainMainQueue();
    EXPECT_FALSE(result.has_value());
    // The redirect arrives in time; the exchange is slow, and the deadline passes meanwhile.
    std::atomic<bool> release = false;
    // Holds the exchange until the test releases it, for at most 1000 times 10 ms. That is 10
    // seconds, within the HTTP worker's 20, so a test that fails early doesn't hang.
    google.setResponder([&](const HttpsStub::Request &) {
        for (int i = 0; i < 1000 && !release; ++i)
            QThread::msleep(10);
        return HttpsStub::Response {200, R"({"access_token":"A","refresh_token":"R"})"};
    });
    // Done by hand because get returns only with the whole answer, and the clock has to move while
    // the answer is still pending.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("GET /oauth?code=c&state=" + state().toUtf8() + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return google.requests().size() == 1; }, 30000));
    // One second was left, so this goes 4 seconds past the deadline during the exchange.
    scheduler.advance(5);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, std::nullopt) << "the accepted redirect finished it, not the deadline";
    QByteArray page;
    EXPECT_TRUE(waitUntil([&] {
        page += socket.readAll();
        return page.contains("</html>");
    }));
    EXPECT_TRUE(page.contains("<h2>Signed in.</h2>"));

    // A sign-in that gets no redirect. Its deadline counts from its own start, so it needs the
    // full period although the shared scheduler has already moved on.
    GoogleSignIn idle(oauth,
        {QUrl(QStringLiteral("https://accounts.example.test/auth")), QStringLiteral("scope")}, keychain,
        tokens, http, scheduler, browser);
    std::optional<std::optional<QString>> cancelled;
    idle.start([&](std::optional<QString> error) { cancelled = error; });
    EXPECT_NE(idle.port(), 0);
    scheduler.advance(GoogleSignIn::kDeadlineSeconds);
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_EQ(*cancelled, QStringLiteral("Sign-in was cancelled."));
    EXPECT_EQ(idle.port(), 0) << "the port is closed";
}

} // namespace
} // namespace brevane
