/*
 * Calls AIStore::suggestReplies against a local HTTP stub and checks both ends: the request the
 * stub received and the lines the completion was given. The settings travel in the AIConfig
 * argument, so no test saves any or waits for a stored key. Each call records into its own shared
 * Outcome, and a test pumps the event loop until that has been filled. Incomplete settings are the
 * exception: there the completion runs before the call returns.
 */
#include "app/base/keychain.h"
#include "app/messages/ai_store.h"
#include "core/messages/ai_reply_request.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

// Builds the smallest body that suggestions are read from: the text sits at
// choices[0].message.content, one suggestion a line.
QByteArray answer(const QString &content)
{
    const QJsonObject message {{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject {{"choices", QJsonArray {QJsonObject {{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

// What one completion saw.
struct Outcome
{
    // A count and not a flag, so a completion that runs twice is noticed.
    int calls = 0;
    QStringList lines;
    // Combined with each call's result, so a single call on another thread turns it false for
    // good. It says something only once `calls` is above 0.
    bool onMainThread = true;
};

// Suggestions against a real HTTP server on 127.0.0.1, started per test.
class AISuggestRepliesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, which would
        // otherwise use a store that was never built.
        ASSERT_TRUE(stub.isListening());
        store = std::make_unique<AIStore>(notifications, keychain, std::weak_ptr<UserAlerts> {});
    }
    void TearDown() override
    {
        // The store goes first, so work it left in the queue runs without it, while the stub, the
        // log and the notifications still exist.
        store.reset();
        drainMainQueue();
    }

    [[nodiscard]] AIConfig config(const QString &baseURL) const
    {
        // The key has blanks around it, and the Authorization header is expected to carry sk-test
        // without them.
        return AIConfig {.enabled = true, .baseURL = baseURL, .apiKey = " sk-test\t", .model = "model-1"};
    }
    // The endpoint ends in two slashes, which must not show in the request: its target is expected
    // to be /v1/chat/completions.
    [[nodiscard]] AIConfig config() const { return config(stub.origin() + "/v1//"); }

    // The default card is a null id, which stands for a request made for no card. The returned
    // outcome is usually still empty, and the completion fills it later.
    std::shared_ptr<Outcome> suggest(const AIConfig &cfg, const QString &text = "lunch?",
        const QString &sender = "Ana", const QUuid &card = {})
    {
        // The completion holds its own reference, so it can still write here after the test has
        // let go of the outcome.
        auto outcome = std::make_shared<Outcome>();
        store->suggestReplies(
            text, sender, cfg,
            [outcome](const QStringList &lines) {
                ++outcome->calls;
                outcome->lines = lines;
                outcome->onMainThread = outcome->onMainThread && QThread::currentThread() == qApp->thread();
            },
            card);
        return outcome;
    }

    // Returns after the first call of the completion; a test that wants exactly one drains the
    // queue and then checks the count.
    static void waitFor(const std::shared_ptr<Outcome> &outcome)
    {
        EXPECT_TRUE(waitUntil([&] { return outcome->calls > 0; }));
    }

    TempHome home;
    LogCapture log;
    HttpStub stub;
    NotificationCenter notifications;
    Keychain keychain {std::make_shared<FakeSecretStore>()};
    std::unique_ptr<AIStore> store;
};

TEST_F(AISuggestRepliesTest, SendsOneChatCompletionsPostAndCleansTheAnswer)
{
    // Numbering such as "1." and "3)" and the surrounding quotes are stripped, the blank line is
    // skipped and the list ends after three, so "Extra" and "More" are dropped.
    stub.respondWith(
        HttpStub::json(answer("1. Sure!\n2. \"Can't, sorry\"\n\n3) What time?\n4. Extra\n5. More")));
    const auto outcome = suggest(config(), "lunch at 1?", "Ana Li");
    EXPECT_EQ(outcome->calls, 0) << "the answer comes later, from the event loop";
    waitFor(outcome);
    EXPECT_EQ(outcome->lines, (QStringList {"Sure!", "Can't, sorry", "What time?"}));
    EXPECT_TRUE(outcome->onMainThread);

    // Fatal on a mismatch, because first() below needs a request to exist.
    ASSERT_EQ(stub.requests().size(), 1);
    const HttpStub::Request &request = stub.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("model").toString(), "model-1");
    EXPECT_EQ(body.value("max_tokens").toInt(), 320);
    EXPECT_EQ(body.value("temperature").toDouble(), 0.7);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    EXPECT_EQ(messages[0].toObject().value("content").toString(), AIReplyRequest::systemPrompt());
    EXPECT_EQ(messages[1].toObject(),
        (QJsonObject {{"role", "user"},
            {"content", "Incoming message from Ana Li:\nlunch at 1?\n\nWrite 3 replies I could send."}}));
    EXPECT_TRUE(log.lines().isEmpty());

    // Runs whatever is still queued, so a second call of the completion would be counted.
    drainMainQueue();
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(AISuggestRepliesTest, IncompleteSettingsAnswerEmptyAtOnceWithoutARequest)
{
    struct Row
    {
        const char *name;
        AIConfig config;
    };
    // Each copy differs from the working settings in one field, so an empty answer can be put down
    // to that field alone.
    AIConfig off = config();
    off.enabled = false;
    AIConfig noModel = config();
    noModel.model = " ";
    AIConfig noKey = config();
    noKey.apiKey.clear();
    const Row rows[] = {
        {"switched off", off},
        {"blank model", noModel},
        {"no key", noKey},
        {"plain http to a remote host", config("http://api.example.com/v1")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto outcome = suggest(row.config);
        // There is no wait before this check: the completion must have run inside the call.
        EXPECT_EQ(outcome->calls, 1) << "before suggestReplies returned";
        EXPECT_TRUE(outcome->lines.isEmpty());
    }
    // Gives a request that was merely queued the chance to go out before the stub is checked.
    drainMainQueue();
    EXPECT_TRUE(stub.requests().isEmpty());
}

TEST_F(AISuggestRepliesTest, AnswersWithoutUsableContentGiveNothingAndNoLogLine)
{
    struct Row
    {
        const char *name;
        HttpStub::Response response;
    };
    // In every row the exchange itself succeeds, so even 401 and 500 log nothing. In "only
    // markers" each of the three lines is empty once its number, dash or quotes are stripped.
    const Row rows[] = {
        {"401 with an error object", HttpStub::json(R"({"error":{"message":"bad key"}})", 401)},
        {"500 with a page", HttpStub::Response {.status = 500, .body = "<html>oops</html>"}},
        {"empty choices", HttpStub::json(R"({"choices":[]})")},
        {"only markers", HttpStub::json(answer("1.\n- \n\"\""))},
        {"empty body", HttpStub::Response {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        stub.respondWith(row.response);
        const auto outcome = suggest(config());
        waitFor(outcome);
        EXPECT_TRUE(outcome->lines.isEmpty());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

TEST_F(AISuggestRepliesTest, AnErrorAnswerWithChoicesIsStillUsed)
{
    // The status is not looked at: only the body's shape counts.
    stub.respondWith(HttpStub::json(answer("Fine"), 500));
    const auto outcome = suggest(config());
    waitFor(outcome);
    EXPECT_EQ(outcome->lines, QStringList {"Fine"});
}

TEST_F(AISuggestRepliesTest, TransportFailuresGiveNothingAndALogLine)
{
    {
        SCOPED_TRACE("nobody listening");
        quint16 closedPort = 0;
        {
            // Takes a port the system really assigned and frees it at the end of this scope, so
            // the connection is refused without relying on a fixed number.
            HttpStub gone;
            closedPort = gone.port();
        }
        const auto outcome = suggest(config(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort)));
        waitFor(outcome);
        EXPECT_TRUE(outcome->lines.isEmpty());
        EXPECT_EQ(log.lines(), QStringList {"Brevane AI suggest error: Connection refused"});
    }
    {
        SCOPED_TRACE("no answer within the timeout");
        // The first block left its line in the log, and the check below compares the whole log.
        log.clear();
        store->setRequestTimeoutForTesting(std::chrono::milliseconds(200));
        stub.respondWith(HttpStub::Response {.neverAnswer = true});
        const auto outcome = suggest(config());
        waitFor(outcome);
        EXPECT_TRUE(outcome->lines.isEmpty());
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_EQ(log.lines(), QStringList {"Brevane AI suggest error: The request timed out."});
        // The request did arrive, so this is a missing answer and not a failed connection, and it
        // was not sent a second time.
        EXPECT_EQ(stub.requests().size(), 1);
    }
}

TEST_F(AISuggestRepliesTest, TheKeyNeverFollowsARedirectToAnotherOrigin)
{
    // Both stubs listen on the same address and differ in their port, which is enough to be
    // another origin. This one would give a usable suggestion, so following the redirect would
    // show in the lines too.
    HttpStub elsewhere;
    elsewhere.respondWith(HttpStub::json(answer("from elsewhere")));
    // Clients may turn a POST into a GET on 301 and 302 but must keep the method on 307 and 308;
    // all four are refused alike.
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        log.clear();
        stub.respondWith(HttpStub::redirect(elsewhere.origin() + "/v1/chat/completions", status));
        const auto outcome = suggest(config());
        waitFor(outcome);
        drainMainQueue();
        EXPECT_TRUE(outcome->lines.isEmpty());
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        EXPECT_EQ(
            log.lines(), QStringList {"Brevane AI suggest error: refused a redirect to another server"});
    }
}

TEST_F(AISuggestRepliesTest, ARedirectWithinTheOriginIsFollowed)
{
    // Only the first path redirects; the new path gives the answer, which ends the chain after two
    // requests.
    stub.setResponder([this](const HttpStub::Request &request) {
        if (request.target == "/v1/chat/completions")
            return HttpStub::redirect(stub.origin() + "/v2/chat/completions");
        return HttpStub::json(answer("Moved but fine"));
    });
    const auto outcome = suggest(config());
    waitFor(outcome);
    EXPECT_EQ(outcome->lines, QStringList {"Moved but fine"});
    ASSERT_EQ(stub.requests().size(), 2);
    EXPECT_EQ(stub.requests()[1].target, "/v2/chat/completions");
    // Scheme, host and port are unchanged, so the key goes along to the new path.
    EXPECT_EQ(stub.requests()[1].header("Authorization"), "Bearer sk-test");
}

// A second tap on the same card makes the first answer stale: it is dropped and
// its completion hears an empty list before the newer answer arrives. Other
// cards, and requests for no card, are left alone.
TEST_F(AISuggestRepliesTest, ANewerRequestForTheSameCardDropsTheOlderAnswer)
{
    // The message text steers the stub: a body containing "slow" gets "Old answer" after 300 ms,
    // so a later "fast" request overtakes it.
    stub.setResponder([](const HttpStub::Request &request) {
        HttpStub::Response response = HttpStub::json(
            answer(QString::fromUtf8(request.body).contains("slow") ? "Old answer" : "New answer"));
        if (request.body.contains("slow"))
            response.delayMs = 300;
        return response;
    });
    QStringList order;
    const QUuid card = QUuid::createUuid();
    // Makes a check that notes the name once, when it first finds the outcome completed; the wait
    // below runs it at each poll.
    auto track = [&order](const char *name, const std::shared_ptr<Outcome> &outcome) {
        return [&order, name, outcome] {
            if (outcome->calls > 0 && !order.contains(name))
                order << name;
        };
    };

    const auto first = suggest(config(), "slow", "Ana", card);
    // Waits until the slow request has reached the stub, so the next one replaces a request
    // already under way.
    ASSERT_TRUE(waitUntil([this] { return stub.requests().size() == 1; }));
    const auto second = suggest(config(), "fast", "Ana", card);
    EXPECT_EQ(first->calls, 0) << "not before the newer request was made";
    EXPECT_TRUE(waitUntil([&] {
        track("first", first)();
        track("second", second)();
        return first->calls > 0 && second->calls > 0;
    }));
    EXPECT_EQ(order, (QStringList {"first", "second"}));
    EXPECT_TRUE(first->lines.isEmpty());
    EXPECT_TRUE(first->onMainThread);
    EXPECT_EQ(second->lines, QStringList {"New answer"});

    // Different cards and card-less requests do not supersede each other.
    const auto other = suggest(config(), "slow", "Ana", QUuid::createUuid());
    // Both loose requests carry the null id, and the older one still gets its answer: the null id
    // is not treated as a card they share.
    const auto loose1 = suggest(config(), "slow");
    const auto loose2 = suggest(config(), "fast");
    // Uses the earlier card again once its requests are done: having been replaced before leaves
    // nothing behind that would drop this answer.
    const auto mine = suggest(config(), "fast", "Ana", card);
    for (const auto &outcome : {other, loose1, loose2, mine})
        waitFor(outcome);
    EXPECT_EQ(other->lines, QStringList {"Old answer"});
    EXPECT_EQ(loose1->lines, QStringList {"Old answer"});
    EXPECT_EQ(loose2->lines, QStringList {"New answer"});
    EXPECT_EQ(mine->lines, QStringList {"New answer"});

    // The slow requests sent later have been answered by now, so the 300 ms of the dropped one are
    // over too. Had its answer still reached the completion, its count would be 2.
    drainMainQueue();
    for (const auto &outcome : {first, second, other, loose1, loose2, mine})
        EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(log.lines().isEmpty()) << "a dropped answer is no error";
}

} // namespace
} // namespace brevane
