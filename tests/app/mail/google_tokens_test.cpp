/*
 * Runs GoogleTokens and its GoogleHTTPWorker against a local HTTPS stub, from caching and backoff
 * through rejected grants and runaway answers to sign-out with revocation. A test sets the stub's
 * responder, makes a call, then reads what is left behind: requests at the stub, log lines,
 * alerts, the stored refresh token. Token expiry and backoff follow the fixture's `now`, which
 * tests move by assignment, while request deadlines run in real time. Alerts are queued for the
 * main thread, so a test must turn the main queue before it judges them.
 */
#include "app/base/keychain.h"
#include "app/mail/google_tokens.h"
#include "platform/defaults/user_defaults.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/thread_names.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::HttpsStub;

// Google's endpoints played by an HTTPS stub, a fake keyring holding a refresh token, and a clock
// the test moves.
class GoogleTokensTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse. `tokens` stands after everything
    // it is handed, so it goes away before the keychain, the defaults and the worker it was built
    // with.
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    Keychain keychain {store};
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    HttpsStub google;
    // The 20 s request limit lies below the 30 s that token() waits, so a stuck request comes back
    // as an error before the wait gives up.
    GoogleHTTPWorker http {std::chrono::milliseconds(20000), {mailtest::TestCA::shared().certificate()}};
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    // The lambda reads `now` anew at each call, so assigning to the member moves the clock. Tests
    // do that only between token() calls, once the calling thread has been joined.
    GoogleTokens tokens {{google.url(QStringLiteral("/token")), google.url(QStringLiteral("/revoke")),
                             QStringLiteral("client-id"), QStringLiteral("client-secret")},
        keychain, defaults, alerts, http, [this] { return now; }};
    LogCapture log;

    void SetUp() override
    {
        // The slashes and the plus sign have to be percent-encoded in a form body, where a bare
        // plus would be read as a space.
        store->setItem(QString::fromLatin1(kGoogleRefreshAccount), QStringLiteral("1//refresh+tok"));
    }
    // Runs what is still queued while the fixture's members exist; TearDown comes before their
    // destructors.
    void TearDown() override { drainMainQueue(); }

    // accessToken() off the main thread, as a watcher calls it, while the main thread keeps turning.
    IMAPResult<QString> token()
    {
        std::optional<IMAPResult<QString>> result;
        std::atomic<bool> finished = false;
        std::thread caller([&] {
            result = tokens.accessToken();
            finished = true;
        });
        // EXPECT and not ASSERT: ASSERT cannot be used in a function that returns a value, and
        // leaving here with the thread unjoined would end the process.
        EXPECT_TRUE(waitUntil([&] { return finished.load(); }, 30000));
        caller.join();
        drainMainQueue();
        return *result;
    }
};

// Traced on the clock: A1 lives 120 s, so after 59 s it has 61 s left and is reused, and after 61
// s it has 59 s left and is replaced by A2. A2 names no lifetime and counts as 3600 s, so 3539 s
// later it still has 61 s and no third request goes out.
TEST_F(GoogleTokensTest, AccessTokenIsCachedUntilAMinuteBeforeItExpires)
{
    int issued = 0;
    google.setResponder([&](const HttpsStub::Request &) {
        ++issued;
        return HttpsStub::Response {200,
            issued == 1 ? QByteArray(R"({"access_token":"A1","expires_in":120})")
                        : QByteArray(R"({"access_token":"A2"})")};
    });
    ASSERT_EQ(token().value(), QStringLiteral("A1"));
    ASSERT_EQ(google.requests().size(), 1);
    EXPECT_EQ(google.requests().first().target, "/token");
    EXPECT_EQ(google.requests().first().body,
        "client_id=client-id&client_secret=client-secret&refresh_token=1%2F%2Frefresh%2Btok&grant_type="
        "refresh_token");
    now = now.addSecs(59); // expires in 61 s
    EXPECT_EQ(token().value(), QStringLiteral("A1"));
    EXPECT_EQ(google.requests().size(), 1);
    now = now.addSecs(2); // expires in 59 s
    EXPECT_EQ(token().value(), QStringLiteral("A2"));
    now = now.addSecs(3600 - 61);
    EXPECT_EQ(token().value(), QStringLiteral("A2")) << "no expires_in: an hour";
    EXPECT_EQ(google.requests().size(), 2);
    EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(kGoogleGrantRejectedKey)));
    // Neither the refresh token nor the access token may reach the log.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("refresh+tok")) || line.contains(QStringLiteral("A1")));
}

// Most sessions never sign in with Google: until a token is asked for, the worker
// holds no thread.
TEST_F(GoogleTokensTest, TheWorkerThreadStartsWithTheFirstRequest)
{
    // The name has 15 characters, as many as Linux keeps of a thread's name.
    const auto workerThreads = [] { return threadsNamed(QStringLiteral("com.brevane.oau")); };
    EXPECT_EQ(workerThreads(), 0);
    google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {200, R"({"access_token":"A1","expires_in":3600})"};
    });
    ASSERT_EQ(token().value(), QStringLiteral("A1"));
    // The thread outlives the request: the token is already back when it is counted.
    EXPECT_EQ(workerThreads(), 1);
}

TEST_F(GoogleTokensTest, TransientFailuresBackOffAndSendNothingMeanwhile)
{
    const struct
    {
        int status;
        QByteArray body;
        QByteArray retryAfter;
        // Seconds until the next request may go out: Retry-After held between 1 and 900, or 120
        // without the header. So "0" gives 1 and "3600" gives 900.
        qint64 backoff;
        // An error name found in the body comes before the status. A 200 without an access token
        // is a failure too.
        QString reason;
    } cases[] = {
        {503, {}, "30", 30, QStringLiteral("HTTP 503")},
        {503, {}, {}, 120, QStringLiteral("HTTP 503")},
        {429, {}, "0", 1, QStringLiteral("HTTP 429")},
        {400, R"({"error":"invalid_request"})", "3600", 900, QStringLiteral("invalid_request, HTTP 400")},
        {200, R"({"token_type":"Bearer"})", {}, 120, QStringLiteral("HTTP 200")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        google.setResponder([&](const HttpsStub::Request &) {
            return HttpsStub::Response {c.status, c.body, c.retryAfter};
        });
        // The stub's list grows over all the cases, so each compares against its own starting
        // count.
        const qsizetype before = google.requests().size();
        const IMAPResult<QString> failed = token();
        ASSERT_FALSE(failed.ok());
        // The kind is badResponse and not auth, because auth would mean that the user has to sign
        // in again.
        EXPECT_EQ(failed.error().kind, IMAPError::Kind::badResponse);
        EXPECT_EQ(failed.error().text, QStringLiteral("Google token refresh failed (%1)").arg(c.reason));
        EXPECT_TRUE(log.contains(
            QStringLiteral("Brevane oauth: token refresh failed (%1), not a sign-out; retrying in %2 s")
                .arg(c.reason)
                .arg(c.backoff)));
        // One second before the backoff ends, which is why the text below says 1 s whatever the
        // case's backoff was.
        now = now.addSecs(c.backoff - 1);
        const IMAPResult<QString> blocked = token();
        EXPECT_EQ(blocked.error().text,
            QStringLiteral("Google's token service was unavailable; retrying after 1 s"));
        EXPECT_EQ(google.requests().size(), before + 1) << "nothing sent while backing off";
        // The backoff ends exactly at its last second: now the request goes out.
        now = now.addSecs(1);
        google.setResponder([](const HttpsStub::Request &) {
            return HttpsStub::Response {200, R"({"access_token":"T","expires_in":60})"};
        });
        EXPECT_EQ(token().value(), QStringLiteral("T"));
        // T was given 60 s and has 59 s left, so the next case has to ask the stub again.
        now = now.addSecs(1); // the cached token is within its last minute
    }
}

// A refused grant is final, unlike the transient failures: it gives an auth error and sets the
// rejected flag in the defaults. The Retry-After of 30 sent along with it starts no backoff.
TEST_F(GoogleTokensTest, RejectedGrantMissingTokenAndSilentEndpointAreTold)
{
    google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {400, R"({"error":"invalid_grant"})", "30"};
    });
    const IMAPResult<QString> rejected = token();
    EXPECT_EQ(rejected.error(),
        (IMAPError {IMAPError::Kind::auth, QStringLiteral("Google token refresh rejected (invalid_grant)")}));
    EXPECT_TRUE(defaults.boolValue(QString::fromLatin1(kGoogleGrantRejectedKey)));
    EXPECT_EQ(token().error().kind, IMAPError::Kind::auth) << "tried again at once, no backoff";
    EXPECT_EQ(google.requests().size(), 2);
    EXPECT_EQ(store->item(QString::fromLatin1(kGoogleRefreshAccount)), QStringLiteral("1//refresh+tok"))
        << "kept";

    // The fourth field is neverAnswer: the stub takes the request and then stays silent until the
    // client leaves.
    google.setResponder([](const HttpsStub::Request &) { return HttpsStub::Response {200, {}, {}, true}; });
    // The limit is set when a worker is built, so this case needs a second worker, and a
    // GoogleTokens on top of it, to avoid the fixture's 20 s.
    GoogleHTTPWorker impatient(std::chrono::milliseconds(300), {mailtest::TestCA::shared().certificate()});
    GoogleTokens silent({google.url(QStringLiteral("/token")), google.url(QStringLiteral("/revoke")),
                            QStringLiteral("id"), QStringLiteral("secret")},
        keychain, defaults, alerts, impatient, [this] { return now; });
    EXPECT_EQ(silent.accessToken().error().text, QStringLiteral("token endpoint timed out"));

    // Storing nullopt removes the item. The change goes past the keychain, whose cache must be
    // cleared for the next read to reach the store.
    store->setItem(QString::fromLatin1(kGoogleRefreshAccount), std::nullopt);
    keychain.clearCache();
    EXPECT_EQ(token().error(),
        (IMAPError {IMAPError::Kind::auth, QStringLiteral("no Google refresh token stored")}));
}

// A peer that answers without end, trickles, or declares a huge body: every request ends in an
// error, by the size cap or at its one deadline however much keeps arriving, and is closed.
TEST_F(GoogleTokensTest, EndlessTricklingAndOversizedAnswersEndInAnError)
{
    // 16 chunks make exactly 1048576 bytes, which is still allowed; the next byte is too many.
    const QByteArray filler(64 * 1024, 'x');
    const QString tooLarge = QStringLiteral("the answer is larger than 1048576 bytes");
    struct Case
    {
        const char *name;
        bool feed; // the Gmail feed's GET instead of the token POST
        HttpsStub::Response response;
        QString error;
        bool atTheDeadline;
    };
    // The declared 2 MiB comes with a body of two bytes, so only the announced length can trip the
    // cap. The trickles send about 15 bytes before the deadline and never come near it.
    const Case cases[] = {
        {"endless token answer", false, {.status = 200, .stream = filler}, tooLarge, false},
        {"endless feed", true, {.status = 200, .stream = filler}, tooLarge, false},
        {"declared too large", false, {.status = 200, .body = "{}", .declaredLength = 2 * 1024 * 1024},
            tooLarge, false},
        // A byte every 100 ms would keep an inactivity timeout from ever firing.
        {"trickling token answer", false, {.status = 200, .stream = "x", .streamEveryMs = 100},
            QStringLiteral("token endpoint timed out"), true},
        {"trickling feed", true, {.status = 200, .stream = "x", .streamEveryMs = 100},
            QStringLiteral("request timed out"), true},
    };
    const std::chrono::milliseconds deadline(1500);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case keeps its connection and byte counts apart from the others'.
        HttpsStub peer;
        peer.setResponder([&c](const HttpsStub::Request &) { return c.response; });
        GoogleHTTPWorker worker(deadline, {mailtest::TestCA::shared().certificate()});
        QElapsedTimer clock;
        clock.start();
        std::optional<IMAPResult<GoogleHTTPWorker::Answer>> answer;
        if (c.feed) {
            // The callback shares ownership of the promise, so it can still fulfil it if the
            // ASSERT below has already left the test.
            auto promise = std::make_shared<std::promise<IMAPResult<GoogleHTTPWorker::Answer>>>();
            std::future<IMAPResult<GoogleHTTPWorker::Answer>> future = promise->get_future();
            const auto pending = worker.getInBackground(peer.url(QStringLiteral("/mail/feed/atom")), {},
                [promise](IMAPResult<GoogleHTTPWorker::Answer> result) { promise->set_value(result); });
            ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            answer = future.get();
        } else {
            answer = worker.post(peer.url(QStringLiteral("/token")), "grant_type=refresh_token");
        }
        // Read before the wait for the connection to close, which must not count towards the
        // request's time.
        const qint64 elapsed = clock.elapsed();
        ASSERT_FALSE(answer->ok());
        EXPECT_EQ(answer->error().text, c.error);
        if (c.atTheDeadline)
            EXPECT_GE(elapsed, deadline.count() - 10);
        // Generous for a loaded machine, far below what the peer would go on for.
        EXPECT_LT(elapsed, 15000);
        EXPECT_TRUE(waitUntil([&] { return peer.openConnections() == 0; }, 10000))
            << "the request was aborted, not left open";
        // Far above the 1 MiB cap, because this counts what the stub wrote, including bytes still
        // in socket buffers.
        EXPECT_LT(peer.streamed(), 64 * 1024 * 1024) << "the peer stopped sending";
    }
}

// The stub holds back the token answer until sign-out has removed the refresh token, then delivers
// it. The waiting call must end in an auth error and the late token must not be kept.
TEST_F(GoogleTokensTest, SignOutDuringARefreshLeavesNothingCached)
{
    std::atomic<bool> signedOut = false;
    google.setResponder([&](const HttpsStub::Request &request) {
        if (request.target == "/revoke")
            return HttpsStub::Response {200};
        // At most 500 rounds of 10 ms, so the stub lets go after about 5 s even if the test never
        // sets the flag.
        for (int i = 0; i < 500 && !signedOut; ++i)
            QThread::msleep(10);
        return HttpsStub::Response {200, R"({"access_token":"LATE","expires_in":3600})"};
    });
    std::optional<IMAPResult<QString>> result;
    std::thread caller([&] { result = tokens.accessToken(); });
    // A failed ASSERT returns early, and destroying a joinable thread would terminate the process.
    // The flag is set first so that the held answer is released and the join can finish.
    const auto joinCaller = qScopeGuard([&] {
        signedOut = true;
        if (caller.joinable())
            caller.join();
    });
    // The stub records a request before it asks the responder, so a count of one proves that the
    // refresh is under way when sign-out starts.
    ASSERT_TRUE(waitUntil([&] { return google.requests().size() == 1; }, 30000));
    std::optional<bool> removed;
    tokens.signOut([&](bool ok) { removed = ok; });
    ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
    signedOut = true;
    caller.join();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->error().kind, IMAPError::Kind::auth);
    EXPECT_EQ(token().error().text, QStringLiteral("no Google refresh token stored"))
        << "LATE was not cached";
    ASSERT_TRUE(waitUntil(
        [&] { return log.contains(QStringLiteral("Brevane oauth: revoked the grant at Google")); }));
    // The token() call above found no refresh token and sent nothing, so the revocation is still
    // the last request.
    EXPECT_EQ(google.requests().last().body, "token=1%2F%2Frefresh%2Btok");
}

// Sign-out reports success once the local token is gone, whatever Google answers. An invalid_token
// answer counts as already revoked, and only the HTTP 500 leads to an alert.
TEST_F(GoogleTokensTest, RevocationOutcomesAndTheAlert)
{
    const struct
    {
        const char *name;
        std::optional<HttpsStub::Response> answer; // none: no token stored
        QString logLine;
        // Empty when no alert may appear.
        QString alert;
    } cases[] = {
        {"revoked", HttpsStub::Response {200}, QStringLiteral("Brevane oauth: revoked the grant at Google"),
            {}},
        {"already gone", HttpsStub::Response {400, R"({"error":"invalid_token"})"},
            QStringLiteral("Brevane oauth: Google already had no grant for this token"), {}},
        {"failed", HttpsStub::Response {500},
            QStringLiteral("Brevane oauth: revoke at Google FAILED (HTTP 500)"),
            QStringLiteral(
                "Brevane couldn't reach Google to cancel its access (HTTP 500). Brevane no longer has the "
                "key on "
                "this computer. To remove the permission at Google too, open your Google Account and remove "
                "Brevane from your connected apps.")},
        {"nothing to revoke", std::nullopt, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the alert of the failed case would still be counted in the one after it.
        alerts->clear();
        log.clear();
        store->setItem(QString::fromLatin1(kGoogleRefreshAccount),
            c.answer ? std::optional(QStringLiteral("refresh")) : std::nullopt);
        keychain.clearCache();
        const qsizetype before = google.requests().size();
        if (c.answer)
            google.setResponder([answer = *c.answer](const HttpsStub::Request &) { return answer; });
        std::optional<bool> removed;
        tokens.signOut([&](bool ok) { removed = ok; });
        ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
        EXPECT_TRUE(*removed);
        EXPECT_EQ(store->item(QString::fromLatin1(kGoogleRefreshAccount)), std::nullopt);
        if (!c.answer) {
            // Lets a wrongly queued alert arrive before the list is found empty.
            drainMainQueue();
            EXPECT_EQ(google.requests().size(), before);
            EXPECT_TRUE(alerts->alerts().isEmpty());
            continue;
        }
        // The completion callback reports the local removal and may run before Google has
        // answered, so the outcome is awaited in the log.
        ASSERT_TRUE(waitUntil([&] { return log.contains(c.logLine); }, 30000));
        if (c.alert.isEmpty()) {
            drainMainQueue();
            EXPECT_TRUE(alerts->alerts().isEmpty());
        } else {
            // The worker writes the line first and queues the alert for the main thread after it.
            ASSERT_TRUE(waitUntil([&] { return !alerts->alerts().isEmpty(); }, 30000));
            drainMainQueue();
            ASSERT_EQ(alerts->alerts().size(), 1);
            EXPECT_EQ(alerts->alerts().first(),
                (RecordingAlerts::Alert {
                    QStringLiteral("Signed out on this computer, but Google may still list Brevane"),
                    c.alert}));
        }
    }
}

} // namespace
} // namespace brevane
