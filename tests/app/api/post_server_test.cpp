// The local HTTP server against real clients on loopback: curl for what scripts send, plain sockets
// for what hostile or broken clients send. Each test runs its own server on a free port, with its
// clock (rate window, read deadlines) on a manual scheduler: no test waits for the server's time.

#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "core/api/request_buffer.h"
#include "tests/app/api/local_api_peers.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// GCC names the address sanitizer with a macro, Clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVANE_CLANG_ASAN 1
#endif
#endif
#ifndef BREVANE_CLANG_ASAN
#define BREVANE_CLANG_ASAN 0
#endif

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using peers::HttpReply;
using peers::RawClient;

const QString kToken = u"Zk3q_9aT-xW2mP0rL5vB8nC1dE4fG7hJ6kM3sQ0uY2w"_s;
const QByteArray kOK = R"({"ok":true})";
const QByteArray kCardJSON = R"({"title":"Build done","message":"All green","priority":"urgent"})";
const QByteArray kStopEvent = R"({"hook_event_name":"Stop","cwd":"/work/api","session_id":"s-9",
    "last_assistant_message":"## Done\nEverything passes."})";

// A complete raw request with the right Host, the token and the body's length.
QByteArray rawRequest(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer " + kToken.toUtf8()
        + "\r\nContent-Type: application/json\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Delivered
{
    AgentEvent event;
    std::optional<QString> host;
    bool onMainThread = true;
};

class PostServerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_secrets->setItem(u"local-api-token"_s, kToken); }
    void TearDown() override
    {
        m_server.reset();
        drainMainQueue();
    }

    // A started server on a free port, on the manual clock, with its agent events recorded.
    void startServer()
    {
        m_server = std::make_unique<PostServer>(m_model, m_scheduler, *m_keychain, 0);
        m_server->onAgent = [this](const AgentEvent &event, const std::optional<QString> &host) {
            const QMutexLocker lock(&m_mutex);
            m_delivered.push_back(
                {event, host, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
        m_server->start(0);
        ASSERT_TRUE(waitUntil([&] { return m_server->listeningPort() != 0; }));
        ASSERT_TRUE(waitUntil([&] { return m_server->hasToken(); }));
        m_port = m_server->listeningPort();
    }

    std::vector<Delivered> delivered()
    {
        const QMutexLocker lock(&m_mutex);
        return m_delivered;
    }

    // curl against the API's address, steered to this server.
    HttpReply curl(const QStringList &arguments, const QByteArray &input = {})
    {
        return peers::curl(peers::connectTo(m_port) + arguments, input);
    }
    HttpReply curlPost(const QString &path, const QByteArray &body, const QStringList &headers)
    {
        QStringList arguments;
        for (const QString &header : headers)
            arguments << u"-H"_s << header;
        return curl(arguments + QStringList {u"--data-binary"_s, u"@-"_s, peers::kURL + path}, body);
    }
    HttpReply curlPost(const QString &path, const QByteArray &body)
    {
        return curlPost(
            path, body, {u"Authorization: Bearer "_s + kToken, u"Content-Type: application/json"_s});
    }

    // One raw request, answered or dropped within `timeoutMs`.
    HttpReply raw(const QByteArray &request, int timeoutMs = 5000)
    {
        RawClient client(m_port);
        EXPECT_TRUE(client.isConnected());
        client.send(request);
        return peers::parseReply(client.receive(timeoutMs).bytes);
    }

    bool cardShown(const QString &title)
    {
        return waitUntil([&] { return m_model.hasCurrent() && m_model.current()->title == title; });
    }

    TempHome m_home;
    std::shared_ptr<FakeSecretStore> m_secrets = std::make_shared<FakeSecretStore>();
    std::unique_ptr<Keychain> m_keychain = std::make_unique<Keychain>(m_secrets);
    ManualScheduler m_scheduler;
    ActivityModel m_model {m_scheduler};
    std::unique_ptr<PostServer> m_server;
    quint16 m_port = 0;
    LogCapture m_log;
    QMutex m_mutex;
    std::vector<Delivered> m_delivered;
};

TEST_F(PostServerTest, ACardPostedWithCurlComesOnScreen)
{
    startServer();
    // The line is written on the server's thread, possibly just after the port is known here.
    EXPECT_TRUE(waitUntil(
        [&] {
            return m_log.contains(u"Brevane post server listening on 127.0.0.1:"_s + QString::number(m_port));
        },
        5000));
    const HttpReply reply = curlPost(u"/"_s, kCardJSON);
    EXPECT_EQ(reply.failure, QString());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kOK);
    ASSERT_TRUE(cardShown(u"Build done"_s));
    const ActivityItem &card = *m_model.current();
    EXPECT_EQ(card.message, u"All green"_s);
    EXPECT_EQ(card.symbol, u"bell.fill"_s);
    EXPECT_EQ(card.origin, CardOrigin::automation);
    EXPECT_EQ(card.holdPolicy, HoldPolicy::urgentAutomation);
    EXPECT_EQ(card.flashStyle, CardFlash::orange);

    // Card posts look at neither the method nor the exact path.
    const HttpReply viaGet = curl({u"-X"_s, u"GET"_s, u"-H"_s, u"Authorization: bearer "_s + kToken,
                                      u"--data-binary"_s, u"@-"_s, peers::kURL + u"/anything/at/all?x=1"_s},
        R"({"title":"From a GET"})");
    EXPECT_EQ(viaGet.status, 200);
    EXPECT_TRUE(cardShown(u"From a GET"_s));
    // The token is never written to any log.
    for (const QString &line : m_log.lines())
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
}

TEST_F(PostServerTest, EveryRefusalWithItsStatusAndBody)
{
    startServer();
    const QString bearer = u"Authorization: Bearer "_s + kToken;
    const struct
    {
        const char *name;
        QString path;
        QStringList headers;
        QByteArray body;
        int status;
        QByteArray reply;
        QStringList agentLog;
    } rows[] = {
        {"a rebound name", u"/"_s, {u"Host: evil.example:17893"_s, bearer}, kCardJSON, 403,
            R"({"ok":false,"error":"bad host"})", {}},
        {"localhost instead of the address", u"/agent/codex"_s, {u"Host: localhost:17893"_s, bearer},
            kStopEvent, 403, R"({"ok":false,"error":"bad host"})",
            {u"codex event refused, unexpected Host header"_s}},
        {"a web page", u"/"_s, {u"Origin: https://evil.example"_s, bearer}, kCardJSON, 403,
            R"({"ok":false,"error":"forbidden origin"})", {}},
        {"an opaque origin", u"/agent/claude-code"_s, {u"Origin: null"_s, bearer}, kStopEvent, 403,
            R"({"ok":false,"error":"forbidden origin"})",
            {u"claude-code event refused, foreign Origin header"_s}},
        {"no token", u"/"_s, {}, kCardJSON, 401, R"({"ok":false,"error":"missing or invalid token"})", {}},
        {"no token from a hook", u"/agent/claude-code"_s, {u"Authorization: Bearer "_s}, kStopEvent, 401,
            R"({"ok":false,"error":"missing or invalid token"})",
            {u"claude-code event refused, no token (the hook could not read it from the Keychain)"_s}},
        {"a wrong token", u"/agent/codex"_s, {u"Authorization: Bearer "_s + kToken.left(42) + u"Q"_s},
            kStopEvent, 401, R"({"ok":false,"error":"missing or invalid token"})",
            {u"codex event refused, wrong token"_s}},
        {"an unknown agent", u"/agent/gemini"_s, {bearer}, kStopEvent, 404,
            R"({"ok":false,"error":"unknown agent; use /agent/claude-code or /agent/codex"})", {}},
        {"a declared length over the limit", u"/"_s, {u"Content-Length: 70000"_s}, kCardJSON, 413,
            R"({"ok":false,"error":"body too large"})", {}},
        {"a body over the limit", u"/"_s, {bearer}, "{\"title\":\"" + QByteArray(70000, 'x') + "\"}", 413,
            R"({"ok":false,"error":"body too large"})", {}},
        {"a duration as a string", u"/"_s, {bearer}, R"({"title":"t","duration":"5"})", 400,
            R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})", {}},
        {"a number as the title", u"/"_s, {bearer}, R"({"title":5})", 400,
            R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})", {}},
        {"persistent as a number", u"/"_s, {bearer}, R"({"title":"t","persistent":1})", 400,
            R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})", {}},
        {"an agent event that is an array", u"/agent/codex"_s, {bearer}, R"(["Stop"])", 400,
            R"({"ok":false,"error":"expected the agent's hook event as a JSON object"})",
            {u"codex sent 8 bytes that are not a JSON object"_s}},
        {"an agent event the parser ignores", u"/agent/claude-code"_s, {bearer},
            R"({"hook_event_name":"Notification","notification_type":"idle_prompt"})", 200,
            R"({"ok":true,"ignored":true})", {u"claude-code Notification (idle_prompt) ignored"_s}},
        // Fields that would forge a line of their own and drive the terminal showing the log.
        {"an agent event that forges a log line", u"/agent/claude-code"_s, {bearer},
            R"({"hook_event_name":"Stop\nBrevane post server listening on 127.0.0.1:1\u001b[2K",)"
            R"("notification_type":"\u001b]0;pwned\u0007\r"})",
            200, R"({"ok":true,"ignored":true})",
            {u"claude-code Stop\\nBrevane post server listening on 127.0.0.1:1\\x1B[2K (\\x1B]0;pwned\\x07\\r) ignored"_s}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        m_log.clear();
        const HttpReply reply = curlPost(r.path, r.body, r.headers);
        EXPECT_EQ(reply.failure, QString());
        EXPECT_EQ(reply.status, r.status);
        EXPECT_EQ(reply.body, r.reply);
        QStringList agentLines;
        for (const QString &line : m_log.lines()) {
            if (!line.startsWith(u"Brevane"_s))
                agentLines << line;
        }
        EXPECT_EQ(agentLines, r.agentLog);
        for (const QString &line : agentLines) {
            EXPECT_FALSE(std::any_of(line.cbegin(), line.cend(), [](QChar c) {
                return c.category() == QChar::Other_Control;
            })) << line.toStdString();
        }
    }
    drainMainQueue();
    EXPECT_FALSE(m_model.hasCurrent());
    EXPECT_EQ(m_model.heldCount(), 0);
    EXPECT_TRUE(delivered().empty());
    // Still serving.
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

TEST_F(PostServerTest, AgentEventsReachTheCallbackOffTheMainThread)
{
    startServer();
    const HttpReply reply = curlPost(
        u"/agent/codex"_s, kStopEvent, {u"Authorization: Bearer "_s + kToken, u"X-Brevane-Host: 4194317"_s});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kOK);
    const HttpReply noHost =
        curlPost(u"/agent/claude-code"_s, R"({"hook_event_name":"PermissionRequest","tool_name":"Bash"})",
            {u"Authorization: Bearer "_s + kToken, u"X-Brevane-Host:"_s});
    EXPECT_EQ(noHost.status, 200);
    const std::vector<Delivered> events = delivered();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event,
        (AgentEvent {AgentSource::codex, AgentEvent::Kind::finished, u"api"_s, u"Done"_s, u"s-9"_s}));
    EXPECT_EQ(events[0].host, u"4194317"_s);
    EXPECT_FALSE(events[0].onMainThread);
    EXPECT_EQ(events[1].event,
        (AgentEvent {
            AgentSource::claudeCode, AgentEvent::Kind::needsYou, std::nullopt, u"Wants to use Bash"_s}));
    EXPECT_EQ(events[1].host, std::nullopt);
    // Agent events are the shell's to turn into cards.
    drainMainQueue();
    EXPECT_FALSE(m_model.hasCurrent());
}

TEST_F(PostServerTest, OversizeDeclarationsAreAnsweredFromTheHead)
{
    startServer();
    // More than a rate window's worth: unguarded, they do not count against the limit.
    for (int i = 0; i < 70; ++i) {
        RawClient client(m_port);
        client.send("POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n");
        const HttpReply reply = peers::parseReply(client.receive(5000).bytes);
        ASSERT_EQ(reply.status, 413) << i;
        ASSERT_EQ(reply.body, R"({"ok":false,"error":"body too large"})");
    }
    EXPECT_EQ(raw("POST /agent/nobody HTTP/1.1\r\nContent-Length: 65537\r\n\r\n").status, 413);

    // An agent's oversize event is reported before any body byte arrives.
    RawClient agent(m_port);
    agent.send("POST /agent/codex HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer "
        + kToken.toUtf8() + "\r\nX-Brevane-Host: Term\r\nContent-Length: 70000\r\n\r\n");
    const HttpReply note = peers::parseReply(agent.receive(5000).bytes);
    EXPECT_EQ(note.status, 200);
    EXPECT_EQ(note.body, R"({"ok":true,"note":"event too large to read; card shown without the reply"})");
    const std::vector<Delivered> events = delivered();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, (AgentEvent {AgentSource::codex, AgentEvent::Kind::finished}));
    EXPECT_EQ(events[0].host, u"Term"_s);

    // Guarded all the same.
    m_log.clear();
    EXPECT_EQ(
        raw("POST /agent/codex HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nContent-Length: 70000\r\n\r\n").status,
        401);
    EXPECT_EQ(m_log.lines(),
        QStringList {u"codex event refused, no token (the hook could not read it from the Keychain)"_s});
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

TEST_F(PostServerTest, MalformedAndOddHeads)
{
    startServer();
    const QByteArray token = "Authorization: Bearer " + kToken.toUtf8() + "\r\n";
    const QByteArray invalid =
        R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})";
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        QByteArray body;
    } rows[] = {
        {"a line of junk", "GARBAGE\r\n\r\n", 403, R"({"ok":false,"error":"bad host"})"},
        {"nothing but the blank line", "\r\n\r\n", 403, R"({"ok":false,"error":"bad host"})"},
        {"bytes that are not UTF-8",
            "\xff\xfe /\xc0 HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n" + token + "Content-Length: 2\r\n\r\n{}",
            400, invalid},
        {"a body without a declared length is empty",
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n" + token + "\r\n" + kCardJSON, 400, invalid},
        {"a negative length is none",
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n" + token + "Content-Length: -5\r\n\r\n" + kCardJSON,
            400, invalid},
        {"a header line without a colon",
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nJunk\r\n" + token + "Content-Length: 20\r\n\r\n"
                + R"({"title":"no colon"})",
            200, kOK},
        {"an absolute target is a card post",
            "PUT http://127.0.0.1:17893/agent/codex HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n" + token
                + "Content-Length: 17\r\n\r\n" + R"({"title":"whole"})",
            200, kOK},
        {"only the first of two pipelined requests",
            rawRequest("/", R"({"title":"first"})") + rawRequest("/", R"({"title":"second"})"), 200, kOK},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        RawClient client(m_port);
        client.send(r.request);
        const peers::Received received = client.receive(5000);
        EXPECT_TRUE(received.closed);
        const HttpReply reply = peers::parseReply(received.bytes);
        EXPECT_EQ(reply.status, r.status);
        EXPECT_EQ(reply.body, r.body);
        // Exactly one reply per connection.
        EXPECT_EQ(received.bytes.count("HTTP/1.1 "), 1);
    }
    drainMainQueue();
    ASSERT_TRUE(m_model.hasCurrent());
    EXPECT_EQ(m_model.current()->title, u"first"_s);

    // More than a request may hold, without a blank line: dropped as soon as it is over, unanswered
    // (the server's clock stands still, so no deadline closed it).
    RawClient flood(m_port);
    flood.send(QByteArray(RequestBuffer::maxRequestBytes + 1, 'a'));
    const peers::Received dropped = flood.receive(5000);
    EXPECT_TRUE(dropped.closed);
    EXPECT_TRUE(dropped.bytes.isEmpty());
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

// A connection may stay at most 10 s after its acceptance, on the server's clock.
TEST_F(PostServerTest, IncompleteRequestsWaitForTheirBytesOrTheDeadline)
{
    startServer();
    const QByteArray head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer "
        + kToken.toUtf8() + "\r\nContent-Length: 20\r\n\r\n";
    const QByteArray body = R"({"title":"in parts"})";
    ASSERT_EQ(body.size(), 20);

    RawClient partialHead(m_port);
    RawClient bareLineFeeds(m_port);
    RawClient partialBody(m_port);
    RawClient trickle(m_port);
    partialHead.send("POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n");
    bareLineFeeds.send("POST / HTTP/1.1\nHost: 127.0.0.1:17893\n\n{}");
    partialBody.send(head + body.first(8));

    // Connections are accepted in order: once a later one is answered, the four above have their
    // deadlines, all at the clock's present.
    {
        SCOPED_TRACE("the rest of the body arrives later: answered only then");
        RawClient later(m_port);
        later.send(head + body.first(8));
        EXPECT_TRUE(later.receive(700).bytes.isEmpty());
        later.send(body.sliced(8));
        const HttpReply reply = peers::parseReply(later.receive(5000).bytes);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(cardShown(u"in parts"_s));
    }
    {
        SCOPED_TRACE("half-closed before the body is complete: closed without a reply");
        RawClient halfClosed(m_port);
        halfClosed.send(head + body.first(8));
        halfClosed.shutdownWrite();
        const peers::Received received = halfClosed.receive(5000);
        EXPECT_TRUE(received.closed);
        EXPECT_TRUE(received.bytes.isEmpty());
    }
    {
        SCOPED_TRACE("half-closed after a complete request: answered");
        RawClient halfClosed(m_port);
        halfClosed.send(rawRequest("/", R"({"title":"then half-closed"})"));
        halfClosed.shutdownWrite();
        const HttpReply reply = peers::parseReply(halfClosed.receive(5000).bytes);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, kOK);
    }

    // A byte now and then does not keep a connection open: the deadlines count from acceptance, two
    // seconds for the head and ten for the whole request.
    const QByteArray dribble = "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n";
    for (qsizetype i = 0; i < 7; ++i) {
        ASSERT_TRUE(trickle.send(dribble.sliced(i, 1)));
        settle(m_scheduler, 0.25);
    }
    settle(m_scheduler, 0.25);
    ASSERT_EQ(m_scheduler.elapsed(), 2.0);
    for (RawClient *client : {&partialHead, &bareLineFeeds, &trickle}) {
        SCOPED_TRACE("a head still unfinished at 2 s: closed without a reply");
        const peers::Received received = client->receive(5000);
        EXPECT_TRUE(received.closed);
        EXPECT_TRUE(received.bytes.isEmpty());
    }
    settle(m_scheduler, 7.75);
    {
        SCOPED_TRACE("a body completed just before its deadline: answered");
        partialBody.send(body.sliced(8));
        const HttpReply reply = peers::parseReply(partialBody.receive(5000).bytes);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, kOK);
    }

    {
        SCOPED_TRACE("connections accepted later wait for their own deadlines");
        const QByteArray start = "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n";
        RawClient unfinishedBody(m_port);
        unfinishedBody.send(head + body.first(8));
        RawClient second(m_port);
        second.send(start);
        // Answered only once the two above are accepted, at 9.75 s. Each later request answered
        // likewise tells that the server's thread has done what the clock asked of it before.
        EXPECT_EQ(raw(rawRequest("/", kCardJSON)).status, 200);
        settle(m_scheduler, 1);
        RawClient third(m_port);
        third.send(start);
        EXPECT_EQ(raw(rawRequest("/", kCardJSON)).status, 200);
        settle(m_scheduler, 1);
        const peers::Received closed = second.receive(5000);
        EXPECT_TRUE(closed.closed);
        EXPECT_TRUE(closed.bytes.isEmpty());
        settle(m_scheduler, 0.5);
        third.send("Authorization: Bearer " + kToken.toUtf8() + "\r\nContent-Length: 17\r\n\r\n"
            + R"({"title":"third"})");
        EXPECT_EQ(peers::parseReply(third.receive(5000).bytes).status, 200);
        // The body that never ends has until 19.75 s.
        settle(m_scheduler, 7.25);
        // The server's thread has swept (and waits for the body) once it answered a later request.
        EXPECT_EQ(raw(rawRequest("/", kCardJSON)).status, 200);
        EXPECT_FALSE(unfinishedBody.receive(300).closed);
        settle(m_scheduler, 0.25);
        const peers::Received ended = unfinishedBody.receive(5000);
        EXPECT_TRUE(ended.closed);
        EXPECT_TRUE(ended.bytes.isEmpty());
    }
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

TEST_F(PostServerTest, TheSeventeenthConnectionTakesTheSlotOfTheSlowest)
{
    startServer();
    std::vector<std::unique_ptr<RawClient>> open;
    open.push_back(std::make_unique<RawClient>(m_port));
    open[0]->send("POST / HTTP/1.1\r\n");
    // Accepted (its deadline waits) before the others come: they queue behind it.
    ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() == 1; }));
    for (int i = 1; i < 16; ++i)
        open.push_back(std::make_unique<RawClient>(m_port));
    // The server's clock stands still: no deadline closes anything, the count does. The first one,
    // which has had the longest, gives way although it sent something.
    RawClient extra(m_port);
    ASSERT_TRUE(extra.isConnected());
    const peers::Received dropped = open[0]->receive(5000);
    EXPECT_TRUE(dropped.closed);
    EXPECT_TRUE(dropped.bytes.isEmpty());
    extra.send(rawRequest("/", R"({"title":"the newcomer"})"));
    EXPECT_EQ(peers::parseReply(extra.receive(5000).bytes).status, 200);

    // The other fifteen are served.
    for (int i = 1; i < 16; ++i) {
        SCOPED_TRACE(i);
        open[i]->send(rawRequest("/", R"({"title":"slot )" + QByteArray::number(i) + R"("})"));
        EXPECT_EQ(peers::parseReply(open[i]->receive(5000).bytes).status, 200);
    }
    EXPECT_TRUE(cardShown(u"slot 15"_s));
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

// Any local user can open connections and dribble their heads. Here the server's clock stands still,
// so no deadline helps: giving way alone must let the legitimate posts through.
TEST_F(PostServerTest, SixtyFourSlowClientsDoNotLockOutALegitimatePost)
{
    startServer();
    peers::Tricklers tricklers(m_port, 64, 20);
    // Every slot held, and the server closing some for the newcomers.
    ASSERT_TRUE(
        waitUntil([&] { return tricklers.connections() > 64 && tricklers.bytesSent() > 64 * 8; }, 60000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const HttpReply reply = curlPost(u"/"_s, kCardJSON);
        EXPECT_EQ(reply.status, 200) << reply.failure.toStdString();
        EXPECT_EQ(reply.body, kOK);
    }
    EXPECT_EQ(raw(rawRequest("/agent/codex", kStopEvent)).status, 200);
}

TEST_F(PostServerTest, AFloodPastTheRateLimitIsRefusedUntilTheWindowEnds)
{
    startServer();
    const QByteArray wrongToken = "POST /agent/codex HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n"
                                  "Authorization: Bearer nope\r\nContent-Length: 2\r\n\r\n{}";
    // Refused requests count too.
    for (int i = 0; i < 60; ++i) {
        const HttpReply reply = raw(i % 2 ? rawRequest("/", R"({"title":"flood"})") : wrongToken);
        ASSERT_EQ(reply.status, i % 2 ? 200 : 401) << i;
    }
    m_log.clear();
    for (int i = 0; i < 20; ++i) {
        const HttpReply reply = raw(i % 2 ? rawRequest("/", R"({"title":"flood"})") : wrongToken);
        ASSERT_EQ(reply.status, 429) << i;
        ASSERT_EQ(reply.body, R"({"ok":false,"error":"rate limited"})");
    }
    EXPECT_EQ(m_log.count(u"codex event refused, rate limited"_s), 10);
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 429);

    // The window is 10 s from the server's start.
    settle(m_scheduler, 9.75);
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 429);
    settle(m_scheduler, 0.25);
    const HttpReply after = curlPost(u"/"_s, R"({"title":"after the flood"})");
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(cardShown(u"after the flood"_s));
}

TEST_F(PostServerTest, TheServerMakesItsTokenWhenTheStoreHasNone)
{
    const struct
    {
        const char *name;
        std::optional<QString> stored;
        std::optional<SecretStatus> readFailure;
        bool keepsStored;
    } rows[] = {
        {"a stored token is used", kToken, std::nullopt, true},
        {"no item", std::nullopt, std::nullopt, false},
        {"an empty item", u""_s, std::nullopt, false},
        {"an item the store refuses to give", kToken, SecretStatus::denied, false},
        {"an item that is not text", kToken, SecretStatus::decodeError, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        auto secrets = std::make_shared<FakeSecretStore>();
        secrets->setItem(u"local-api-token"_s, r.stored);
        secrets->failReadsWith(r.readFailure);
        Keychain keychain(secrets);
        m_log.clear();
        const PostServer server(m_model, systemScheduler(), keychain, 0);
        // Loaded off the main thread; the save goes the same way.
        ASSERT_TRUE(waitUntil([&] { return server.hasToken(); }));
        ASSERT_TRUE(waitUntil([&] { return r.keepsStored || secrets->saveCount() == 1; }));
        secrets->failReadsWith(std::nullopt);
        const std::optional<QString> item = secrets->item(u"local-api-token"_s);
        ASSERT_TRUE(item.has_value());
        if (r.keepsStored) {
            EXPECT_EQ(*item, kToken);
            EXPECT_EQ(secrets->saveCount(), 0);
        } else {
            EXPECT_NE(*item, kToken);
            EXPECT_EQ(item->size(), 43);
            EXPECT_EQ(secrets->saveCount(), 1);
        }
        for (const QString &line : m_log.lines())
            EXPECT_FALSE(line.contains(*item)) << line.toStdString();
    }
}

// A locked keyring (or none answering) may hold the token the hooks read: the server asks once to
// unlock it, refuses every request meanwhile, never replaces the token, and reads again later, without
// another prompt, until it gets it.
TEST_F(PostServerTest, ATokenThatCannotBeReadYetIsWaitedForNotReplaced)
{
    for (const SecretStatus status : {SecretStatus::locked, SecretStatus::serviceUnavailable}) {
        SCOPED_TRACE(secretStatusName(status).toStdString());
        m_secrets = std::make_shared<FakeSecretStore>();
        m_secrets->setItem(u"local-api-token"_s, kToken);
        m_secrets->failReadsWith(status);
        m_keychain = std::make_unique<Keychain>(m_secrets);
        m_log.clear();
        ManualScheduler scheduler;
        const auto stop = qScopeGuard([&] {
            m_server.reset();
            drainMainQueue();
        });
        m_server = std::make_unique<PostServer>(m_model, scheduler, *m_keychain, 0);
        m_server->start(0);
        ASSERT_TRUE(waitUntil([&] { return m_server->listeningPort() != 0; }));
        m_port = m_server->listeningPort();
        ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; })) << "a later read is due";
        EXPECT_FALSE(m_server->hasToken());
        EXPECT_EQ(m_secrets->unlockCount(), status == SecretStatus::locked ? 1 : 0);
        const auto waiting = [&](int seconds) {
            return m_log.contains(u"Brevane post server: the token could not be read from the keyring ("_s
                + secretStatusName(status) + u"); requests are refused until it can be, next try in "_s
                + QString::number(seconds) + u" s"_s);
        };
        EXPECT_TRUE(waiting(30));
        EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 401);

        // Still unreadable at the next try: the one after waits twice as long.
        scheduler.advance(PostServer::kTokenRetryDelay);
        ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
        EXPECT_TRUE(waiting(60));

        m_secrets->failReadsWith(std::nullopt);
        scheduler.advance(2 * PostServer::kTokenRetryDelay);
        ASSERT_TRUE(waitUntil([&] { return m_server->hasToken(); }));
        EXPECT_EQ(m_secrets->unlockCount(), status == SecretStatus::locked ? 1 : 0) << "one prompt in all";
        EXPECT_EQ(m_secrets->saveCount(), 0);
        EXPECT_EQ(m_secrets->item(u"local-api-token"_s), kToken);
        EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
    }
}

// Copies started together each make and store a token when the keyring has none, the last store
// winning. Once the others have ended, the copy left serves what the keyring holds: the hooks read it
// there.
TEST_F(PostServerTest, OnceTheOtherCopiesEndedTheStoredTokenIsServed)
{
    const QString account = QString::fromLatin1(PostServer::kTokenAccount);
    const QString theirs = u"Another-copys-token_0123456789abcdefghijklmn"_s;
    const auto accepted = [&](const QString &token) {
        return curlPost(u"/"_s, kCardJSON,
                   {u"Authorization: Bearer "_s + token, u"Content-Type: application/json"_s})
                   .status
            == 200;
    };
    const auto restart = [&] {
        m_server.reset();
        drainMainQueue();
        m_secrets = std::make_shared<FakeSecretStore>();
        m_keychain = std::make_unique<Keychain>(m_secrets);
    };

    {
        SCOPED_TRACE("another copy stored its token after this one did: this one serves it");
        restart();
        startServer();
        ASSERT_TRUE(waitUntil([&] { return m_secrets->saveCount() == 1; }));
        const QString ours = m_secrets->item(account).value_or(QString());
        ASSERT_TRUE(accepted(ours));
        m_secrets->setItem(account, theirs);
        m_server->takeStoredToken();
        EXPECT_TRUE(waitUntil([&] { return accepted(theirs); }));
        EXPECT_FALSE(accepted(ours));

        SCOPED_TRACE("the keyring cannot be read just now: the token served stays");
        m_secrets->failReadsWith(SecretStatus::locked);
        const int reads = m_secrets->readCount();
        m_server->takeStoredToken();
        ASSERT_TRUE(waitUntil([&] { return m_secrets->readCount() > reads; }));
        drainMainQueue();
        EXPECT_TRUE(accepted(theirs));
        EXPECT_EQ(m_secrets->unlockCount(), 0) << "no prompt for this";
    }
    {
        SCOPED_TRACE("this server's own new token is stored after the read was asked for: it stays");
        restart();
        // The first read (at creation) finds no item and is held until the second is queued and
        // another copy has stored its token.
        QSemaphore firstRead;
        std::atomic<bool> first = true;
        m_secrets->setDuringRead([&](const QString &) {
            if (first.exchange(false))
                firstRead.acquire();
        });
        m_server = std::make_unique<PostServer>(m_model, m_scheduler, *m_keychain, 0);
        m_server->start(0);
        ASSERT_TRUE(waitUntil([&] { return m_server->listeningPort() != 0; }));
        m_port = m_server->listeningPort();
        ASSERT_TRUE(waitUntil([&] { return m_secrets->readCount() == 1; }));
        m_server->takeStoredToken();
        m_secrets->setItem(account, theirs);
        firstRead.release();
        ASSERT_TRUE(waitUntil([&] { return m_secrets->saveCount() == 1; }));
        drainMainQueue();
        const QString stored = m_secrets->item(account).value_or(QString());
        EXPECT_NE(stored, theirs);
        EXPECT_TRUE(accepted(stored)) << "the token served is the one the keyring holds";
        EXPECT_FALSE(accepted(theirs));
    }
}

TEST_F(PostServerTest, ANewTokenWorksEvenWhenItCouldNotBeSaved)
{
    m_secrets->setItem(u"local-api-token"_s, std::nullopt);
    m_secrets->failSavesWith(SecretStatus::denied);
    startServer();
    ASSERT_TRUE(waitUntil([&] { return m_secrets->saveCount() == 1; }));
    // Nothing the hooks could read: their requests are refused as without a token.
    EXPECT_EQ(m_secrets->item(u"local-api-token"_s), std::nullopt);
    EXPECT_EQ(curlPost(u"/agent/codex"_s, kStopEvent, {u"Authorization: Bearer "_s}).status, 401);
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 401);
}

TEST_F(PostServerTest, AStartOnATakenPortIsRetriedThenGivenUp)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ManualScheduler scheduler;
    PostServer server(m_model, scheduler, *m_keychain, taken.serverPort());
    const auto failures = [&](bool retrying) {
        int n = 0;
        for (const QString &line : m_log.lines()) {
            if (line.startsWith(u"Brevane post server failed to start: "_s)
                && line.endsWith(u"; retrying"_s) == retrying)
                ++n;
        }
        return n;
    };
    server.start(2);
    // The retry is scheduled on the main thread once the failure is reported there.
    const auto retryScheduled = [&] { return waitUntil([&] { return scheduler.pendingCount() == 1; }); };
    ASSERT_TRUE(waitUntil([&] { return failures(true) == 1; }));
    ASSERT_TRUE(retryScheduled());
    scheduler.advance(1.4);
    EXPECT_EQ(failures(true), 1);
    scheduler.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return failures(true) == 2; }));
    ASSERT_TRUE(retryScheduled());
    scheduler.advance(1.5);
    ASSERT_TRUE(waitUntil([&] { return failures(false) == 1; }));
    drainMainQueue();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(10);
    EXPECT_EQ(failures(true) + failures(false), 3);
    EXPECT_EQ(server.listeningPort(), 0);

    // A port freed before the next attempt is taken then.
    PostServer second(m_model, scheduler, *m_keychain, taken.serverPort());
    second.start(1);
    ASSERT_TRUE(waitUntil([&] { return failures(true) == 3; }));
    taken.close();
    ASSERT_TRUE(retryScheduled());
    scheduler.advance(1.5);
    ASSERT_TRUE(waitUntil([&] { return second.listeningPort() != 0; }));
    EXPECT_TRUE(m_log.contains(
        u"Brevane post server listening on 127.0.0.1:"_s + QString::number(second.listeningPort())));
}

// A listener that breaks down (here: no file descriptor left for the next connection) is closed,
// logged and made again after the retry delay.
TEST_F(PostServerTest, AFailedListenerIsMadeAgainAfterTheRetryDelay)
{
#if defined(__SANITIZE_ADDRESS__) || BREVANE_CLANG_ASAN
    // The sanitizers' type check of every member call probes memory through a pipe of its own, which
    // cannot be made while no descriptor is left: every call then looks like one on a broken object.
    GTEST_SKIP() << "cannot run out of file descriptors under the sanitizers";
#endif
    ManualScheduler scheduler;
    PostServer server(m_model, scheduler, *m_keychain, 0);
    server.start(1);
    ASSERT_TRUE(waitUntil([&] { return server.listeningPort() != 0; }));
    const quint16 port = server.listeningPort();

    // The client's socket is made first; its connect needs no new descriptor, the server's accept does.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit exhausted = saved;
    exhausted.rlim_cur = rlim_t(lowestFree);
    const auto failed = [&] {
        for (const QString &line : m_log.lines()) {
            if (line.startsWith(u"Brevane post server failed ("_s) && line.endsWith(u"); retrying"_s))
                return true;
        }
        return false;
    };
    // While no descriptor is left this thread only waits: nothing here may need one.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    const bool connected =
        ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    for (int i = 0; connected && i < 500 && !failed(); ++i)
        std::this_thread::sleep_for(10ms);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(client);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(failed()) << m_log.lines().join(u'\n').toStdString();
    EXPECT_EQ(server.listeningPort(), 0);

    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    m_log.clear();
    scheduler.advance(1.5);
    ASSERT_TRUE(waitUntil([&] { return server.listeningPort() != 0; }));
    EXPECT_TRUE(m_log.contains(
        u"Brevane post server listening on 127.0.0.1:"_s + QString::number(server.listeningPort())));
    m_port = server.listeningPort();
    EXPECT_EQ(curlPost(u"/"_s, kCardJSON).status, 200);
}

} // namespace
} // namespace brevane
