// The hook command and the README's script for real: /bin/sh runs them with `secret-tool` against the
// gnome-keyring of the test harness's private session and curl against the server on loopback. curl
// is steered to the test server's port by a curlrc, so the commands run byte for byte as written. The
// in-app hook test runs the same road, its shell finding the curlrc through CURL_HOME in this
// process's environment, which it inherits as it would the application's.

#include "app/api/agent_card_handler.h"
#include "app/api/agent_hook_self_test.h"
#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "core/api/agent_hook_setup.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/fake_frontmost_app.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kNoTokenLine =
    u"claude-code event refused, no token (the hook could not read it from the Keychain)"_s;

// The first fenced block of `language` after the line `heading` in the README.
QString readmeBlock(const QString &heading, const QString &language)
{
    // The path is fixed at build time, so the test does not depend on the directory it is started
    // from.
    QFile file(QStringLiteral(BREVANE_SOURCE_DIR) + u"/README.md"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // The newlines on both sides make this match a whole line: "## Title" is not found inside "###
    // Title" or in running text. A heading on the very first line of the file would not match
    // either.
    const qsizetype section = text.indexOf(u'\n' + heading + u'\n');
    const QString fence = u"\n```"_s + language + u'\n';
    // A miss is passed on as -1 through the next searches, so one check of `end` covers a missing
    // heading, opening fence or closing fence.
    const qsizetype start = section < 0 ? -1 : text.indexOf(fence, section);
    const qsizetype end = start < 0 ? -1 : text.indexOf(u"\n```\n"_s, start + fence.size());
    if (end < 0)
        return {};
    // The newline before the closing fence is left out. For "\n```sh\nls\n```\n" the fence has 7
    // characters, start is 0 and end is 9, so the 2 characters "ls" come back.
    return text.mid(start + fence.size(), end - start - fence.size());
}

// The defaults describe a shell that did not start or had to be killed. An exit code of -1 also
// stands for one ended by a signal, so a check for 0 cannot pass by accident.
struct ShellRun
{
    int exitCode = -1;
    QByteArray output;
    qint64 elapsedMs = 0;
};

class AgentHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp() here with the pointers below still null. TearDown() runs all the
        // same and only resets them, which does nothing on null.
        if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s
            || QStandardPaths::findExecutable(u"secret-tool"_s).isEmpty()
            || QStandardPaths::findExecutable(u"curl"_s).isEmpty())
            GTEST_SKIP()
                << "needs the private Secret Service of tests/harness/with_services.sh, secret-tool and curl";
        // The token's item is shared by every test process on the harness's keyring.
        m_lock = std::make_unique<SessionBusLock>(kLocalApiLock);
        ASSERT_TRUE(m_lock->acquired());
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        m_defaults = std::make_unique<UserDefaults>(m_home.path() + u"/defaults.json"_s);
        m_settings = std::make_unique<SettingsModel>(*m_defaults, m_notifications);
        m_history = std::make_unique<HistoryStore>(systemScheduler(), m_keychain);
        // The handler is built on the settings and the history, so both must exist before it and
        // go after it.
        m_handler = std::make_unique<AgentCardHandler>(m_model, *m_settings, *m_history, m_frontmost);
        // This closes the circle of the in-app test: run() starts a shell, the hook posts to the
        // server, the handler decides what becomes of the card, and that outcome goes back to the
        // waiting run.
        m_handler->onTestArrived = [this](AgentSource source, const AgentTestOutcome &outcome) {
            m_selfTest.arrived(source, outcome);
        };
    }
    void TearDown() override
    {
        // The server goes first because its onAgent callback comes from the handler; the handler
        // goes before the history it was built on.
        m_server.reset();
        m_handler.reset();
        m_history.reset();
        // Work still queued runs now, while the model, the keychain and the other members are
        // alive.
        drainMainQueue();
    }

    void startServer()
    {
        m_server = std::make_unique<PostServer>(m_model, systemScheduler(), m_keychain, 0);
        // Set before the start, so that no request can come in without a handler.
        m_server->onAgent = m_handler->onAgent();
        m_server->start(0);
        // The port is chosen at run time and is 0 until the server listens; curl can be steered
        // only after that. The token is waited for separately.
        ASSERT_TRUE(waitUntil([&] { return m_server->listeningPort() != 0; }));
        ASSERT_TRUE(waitUntil([&] { return m_server->hasToken(); }));
        steerCurlTo(m_server->listeningPort());
    }

    // Requests for the API's address go to `port`.
    void steerCurlTo(quint16 port)
    {
        // Truncating lets a later call replace the earlier port. The file is closed at the end of
        // this function, so the line is on disk before a shell starts.
        QFile curlrc(m_home.path() + u"/.curlrc"_s);
        ASSERT_TRUE(curlrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        curlrc.write("connect-to = 127.0.0.1:17893:127.0.0.1:" + QByteArray::number(port) + "\n");
    }

    // Runs `/bin/sh -c script` as an agent would, with `input` on its standard input.
    ShellRun runShell(const QString &script, const QByteArray &input, const std::optional<QString> &windowID)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"CURL_HOME"_s, m_home.path());
        // The terminal that runs the tests may have set WINDOWID itself. Removing it makes
        // std::nullopt really mean a hook that was not started from a window.
        environment.remove(u"WINDOWID"_s);
        if (windowID)
            environment.insert(u"WINDOWID"_s, *windowID);
        QProcess shell;
        shell.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        shell.start(u"/bin/sh"_s, {u"-c"_s, script});
        ShellRun run;
        if (!shell.waitForStarted(10000))
            return run;
        shell.write(input);
        // A command that reads its standard input to the end would wait forever without this.
        shell.closeWriteChannel();
        // This wait blocks the thread without running its event loop. Whatever is queued for that
        // loop shows only in a later waitUntil() or drainMainQueue(), so the tests wait for cards
        // and log lines after the run.
        if (!shell.waitForFinished(20000)) {
            shell.kill();
            // The killed process must have ended before its QProcess is destroyed.
            shell.waitForFinished();
            return run;
        }
        run.elapsedMs = timer.elapsed();
        // The exit code means something only after a normal exit.
        run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        run.output = shell.readAllStandardOutput();
        return run;
    }

    bool cardShown(const QString &title)
    {
        // hasCurrent() comes first because current() is dereferenced only when there is a card.
        // Comparing the title keeps an earlier card from passing for the awaited one.
        return waitUntil([&] { return m_model.hasCurrent() && m_model.current()->title == title; }, 8000);
    }

    // Returns the tool's exit code, or -1 when it did not start or did not end in time. A lookup
    // gives 0 only when the item exists, which lets a test poll the keyring.
    static int secretTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(u"secret-tool"_s, arguments);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(20000)) {
            tool.kill();
            tool.waitForFinished();
            return -1;
        }
        return tool.exitCode();
    }

    // Members are destroyed in reverse order, so the home directory and the lock below outlast
    // everything that uses files or the shared keyring item.
    TempHome m_home;
    std::unique_ptr<SessionBusLock> m_lock;
    // A real libsecret store, so the token saved here is one that the hook's `secret-tool` can
    // look up from its own process.
    Keychain m_keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    ActivityModel m_model {systemScheduler()};
    NotificationCenter m_notifications;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<HistoryStore> m_history;
    FakeFrontmostApp m_frontmost;
    std::unique_ptr<AgentCardHandler> m_handler;
    std::unique_ptr<PostServer> m_server;
    AgentHookSelfTest m_selfTest {systemScheduler()};
    LogCapture m_log;
};

// Runs the in-app tests of `sources` side by side and waits for all of them: their common outcome.
std::optional<AgentTestOutcome> waitForTests(AgentHookSelfTest &selfTest, const QList<AgentSource> &sources)
{
    // One slot for each run, found by index and not by agent, because the same agent may appear
    // twice in `sources`. The list has its full size before the first run starts, so the slots
    // stay in place.
    QList<std::optional<AgentTestOutcome>> outcomes(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
        selfTest.run(sources[i], [&outcomes, i](const AgentTestOutcome &outcome) { outcomes[i] = outcome; });
    const bool all = waitUntil(
        [&] {
            return std::all_of(
                outcomes.cbegin(), outcomes.cend(), [](const auto &o) { return o.has_value(); });
        },
        20000);
    // A run that never reported gives nullopt, which equals no outcome and so is not mistaken for
    // `did not arrive`.
    if (!all)
        return std::nullopt;
    // Every run must have heard the same: the tests below run them under one mode.
    for (const auto &outcome : outcomes)
        if (*outcome != *outcomes.first())
            return AgentTestOutcome {AgentTestOutcome::Kind::didNotArrive, u"runs disagree"_s};
    // `sources` must not be empty: the wait would succeed at once and there would be no first
    // element to return.
    return outcomes.first();
}

TEST_F(AgentHookTest, TheHookPostsWithTheTokenFromTheSecretService)
{
    startServer();
    const QString command = AgentHookSetup::command(AgentSource::claudeCode);
    const ShellRun run =
        runShell(command, AgentHookSetup::sampleEvent(AgentSource::claudeCode), std::nullopt);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.isEmpty());
    // An ASSERT, since the checks after it dereference the current card.
    ASSERT_TRUE(cardShown(u"Claude Code finished in Brevane test"_s));
    EXPECT_EQ(m_model.current()->message,
        u"This is how a finished session looks. Real ones show Claude Code's last reply here."_s);
    EXPECT_EQ(m_model.current()->sound, CardSound::agentDone);
    EXPECT_TRUE(m_log.contains(u"claude-code finished shown"_s));

    // From a terminal in front, the card stays off screen.
    m_frontmost.windows = {{4194317, u"XTerm"_s}};
    // The window number listed for XTerm is the one passed as WINDOWID below. That match, with
    // XTerm in front, is what keeps the codex card off screen.
    m_frontmost.frontmost = u"XTerm"_s;
    const ShellRun fromTerminal = runShell(AgentHookSetup::command(AgentSource::codex),
        AgentHookSetup::sampleEvent(AgentSource::codex), u"4194317"_s);
    EXPECT_EQ(fromTerminal.exitCode, 0);
    EXPECT_TRUE(
        waitUntil([&] { return m_log.contains(u"codex finished kept off screen, XTerm is in front"_s); }));
    // Checked only after the log line shows that the codex event was handled; before that the old
    // title would prove nothing.
    EXPECT_EQ(m_model.current()->title, u"Claude Code finished in Brevane test"_s);
}

TEST_F(AgentHookTest, WithoutTheItemTheServerRefusesAndSaysWhy)
{
    startServer();
    // This removes only the keyring item. The running server still expects its token, so the
    // hook's request arrives without one and is refused.
    ASSERT_EQ(
        secretTool({u"clear"_s, u"service"_s, u"com.brevane.app"_s, u"account"_s, u"local-api-token"_s}), 0);
    const ShellRun run = runShell(AgentHookSetup::command(AgentSource::claudeCode),
        AgentHookSetup::sampleEvent(AgentSource::claudeCode), std::nullopt);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return m_log.contains(kNoTokenLine); }));
    // A card wrongly queued for the main thread would appear now, before the check that there is
    // none.
    drainMainQueue();
    EXPECT_FALSE(m_model.hasCurrent());

    // The next start makes a new token and saves it (off the main thread) where the hook finds it.
    m_server.reset();
    m_keychain.clearCache(); // a new run knows nothing yet
    startServer();
    // startServer() waits only until the server itself has a token. This polls the keyring from
    // outside, where the hook will look.
    ASSERT_TRUE(waitUntil([&] {
        return secretTool(
                   {u"lookup"_s, u"service"_s, u"com.brevane.app"_s, u"account"_s, u"local-api-token"_s})
            == 0;
    }));
    EXPECT_EQ(runShell(AgentHookSetup::command(AgentSource::claudeCode),
                  AgentHookSetup::sampleEvent(AgentSource::claudeCode), std::nullopt)
                  .exitCode,
        0);
    EXPECT_TRUE(cardShown(u"Claude Code finished in Brevane test"_s));
}

TEST_F(AgentHookTest, WithTheServerDownTheHookStillEndsAtOnceWithZero)
{
    // Binding to port 0 yields a free port, and closing the probe leaves nobody listening there,
    // so connections are refused instead of reaching some other service.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 unused = probe.serverPort();
    probe.close();
    steerCurlTo(unused);
    for (AgentSource source : kAllAgentSources) {
        SCOPED_TRACE(rawValue(source).toStdString());
        const ShellRun run =
            runShell(AgentHookSetup::command(source), AgentHookSetup::sampleEvent(source), u"42"_s);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.isEmpty());
        // A refused connection should end the hook quickly. The limit lies far below the 20 s
        // after which runShell() gives up, so a hook that hangs or keeps retrying is noticed.
        EXPECT_LT(run.elapsedMs, 3000);
    }
}

TEST_F(AgentHookTest, TheInAppTestReportsShownHeldAndOverlappingRunsEachHearTheirOwn)
{
    startServer();
    // The self-test starts its own shell and takes no environment from the caller, so the
    // variables are set for this whole process and inherited.
    ScopedEnvironment environment;
    environment.set("CURL_HOME", m_home.path().toUtf8());
    // Started from a terminal in front, the test card must not count as the agent's own application.
    environment.set("WINDOWID", "4194317");
    m_frontmost.windows = {{4194317, u"XTerm"_s}};
    m_frontmost.frontmost = u"XTerm"_s;

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(waitForTests(m_selfTest, {AgentSource::claudeCode}), AgentTestOutcome::shown());
    // The shell's own running time comes on top of the settle second, so only a lower bound can be
    // checked.
    EXPECT_GE(clock.elapsed(), 1000) << "reported a second after the shell ended";
    EXPECT_EQ(m_model.current()->title, u"Claude Code finished in Brevane test"_s);

    m_settings->setMode(TriageMode::silent);
    // The three runs overlap, two of them for the same agent. Each post must answer exactly one
    // run; if one were lost or counted twice, some run would end with `did not arrive` and the
    // outcomes would disagree.
    EXPECT_EQ(
        waitForTests(m_selfTest, {AgentSource::claudeCode, AgentSource::codex, AgentSource::claudeCode}),
        AgentTestOutcome::held(TriageMode::silent));
    EXPECT_TRUE(m_log.contains(u"in-app test for codex: held by \u201CNothing gets through\u201D"_s));

    // A server that does not listen: nothing arrives.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 unused = probe.serverPort();
    probe.close();
    // The server keeps running; only curl is sent elsewhere. The hook still ends, and its run
    // reports after the settle second with nothing received.
    steerCurlTo(unused);
    EXPECT_EQ(waitForTests(m_selfTest, {AgentSource::claudeCode}), AgentTestOutcome::didNotArrive());
}

TEST_F(AgentHookTest, TheReadmeScriptPostsACard)
{
    startServer();
    const QString script = readmeBlock(u"## Posting a card from a script"_s, u"sh"_s);
    // Empty means that the heading or its fence was not found. An empty script would still exit
    // with 0, so this must fail first.
    ASSERT_FALSE(script.isEmpty());
    const ShellRun run = runShell(script, {}, std::nullopt);
    EXPECT_EQ(run.exitCode, 0);
    // The whole output is compared, so the script may print nothing besides the server's reply.
    EXPECT_EQ(run.output, R"({"ok":true})");
    ASSERT_TRUE(cardShown(u"Backup finished"_s));
    EXPECT_EQ(m_model.current()->message, u"412 files copied"_s);
    EXPECT_EQ(m_model.current()->symbol, u"externaldrive.fill"_s);
    EXPECT_EQ(m_model.current()->duration, 10);
}

// Uses no fixture, so it also runs where the keyring or curl is missing and the tests above are
// skipped.
TEST(AgentHookReadme, TheHooksBlockIsTheOneTheApplicationMakes)
{
    // readmeBlock() drops the newline before the closing fence, so the snippet must not end with
    // one. Any other difference, even in white space, fails the test.
    EXPECT_EQ(readmeBlock(u"### Coding-agent hooks"_s, u"json"_s),
        AgentHookSetup::snippet(AgentSource::claudeCode));
}

} // namespace
} // namespace brevane
