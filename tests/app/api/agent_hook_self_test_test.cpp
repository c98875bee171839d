// The in-app test of an agent's hook: its receivers and timing on a manual clock with a shell that
// posts nothing, and the whole road for real (/bin/sh, secret-tool against the harness's keyring,
// curl to the local API on loopback, the card handler) with the system scheduler.

#include "app/api/agent_card_handler.h"
#include "app/api/agent_hook_self_test.h"
#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/fake_frontmost_app.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

struct Heard
{
    std::optional<AgentTestOutcome> outcome;
    int calls = 0;
};

AgentHookSelfTest::Completion recordInto(Heard &heard)
{
    return [&heard](const AgentTestOutcome &outcome) {
        heard.outcome = outcome;
        ++heard.calls;
    };
}

TEST(AgentTestOutcomeText, DescriptionsAsTheAgentLogWritesThem)
{
    EXPECT_EQ(AgentTestOutcome::shown().description(), u"shown"_s);
    EXPECT_EQ(AgentTestOutcome::didNotArrive().description(), u"did not arrive"_s);
    EXPECT_EQ(AgentTestOutcome::held(TriageMode::silent).description(),
        u"held by \u201CNothing gets through\u201D"_s);
    EXPECT_EQ(AgentTestOutcome::held(TriageMode::vipOnly).heldBy, u"\u201CVIPs and codes only\u201D"_s);
}

// A manual clock and `/bin/true` for a shell: it ends at once without posting, so every arrival is
// the test's own.
class AgentHookSelfTestReceivers : public ::testing::Test
{
protected:
    void SetUp() override { m_selfTest.setShellForTesting(u"/bin/true"_s); }

    // Lets the shells end and their settle timers start.
    void letShellsEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() >= 2 * m_selfTest.runningCount(); }));
        drainMainQueue();
    }

    ManualScheduler m_scheduler;
    AgentHookSelfTest m_selfTest {m_scheduler};
    LogCapture m_log;
};

TEST_F(AgentHookSelfTestReceivers, ReportsOneSecondAfterTheShellEnds)
{
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    letShellsEnd();
    m_scheduler.advance(0.9);
    EXPECT_EQ(heard.calls, 0);
    m_selfTest.arrived(AgentSource::claudeCode, AgentTestOutcome::held(TriageMode::silent));
    m_scheduler.advance(0.1);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::held(TriageMode::silent));
    EXPECT_TRUE(m_log.contains(u"in-app test for claude-code: held by \u201CNothing gets through\u201D"_s));
    EXPECT_EQ(m_selfTest.runningCount(), 0);
    m_scheduler.advance(200);
    EXPECT_EQ(heard.calls, 1);
}

TEST_F(AgentHookSelfTestReceivers, NothingArrivingAndOtherAgentsEventsMeanDidNotArrive)
{
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    letShellsEnd();
    m_selfTest.arrived(AgentSource::codex, AgentTestOutcome::shown());
    m_scheduler.advance(1.0);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
    EXPECT_TRUE(m_log.contains(u"in-app test for claude-code: did not arrive"_s));
}

// The end of an earlier run must not take the receiver of a later one with it.
TEST_F(AgentHookSelfTestReceivers, AnEarlierRunsEndLeavesALaterRunListening)
{
    Heard first;
    Heard second;
    m_selfTest.run(AgentSource::claudeCode, recordInto(first));
    letShellsEnd();
    m_scheduler.advance(0.5);
    m_selfTest.run(AgentSource::claudeCode, recordInto(second));
    letShellsEnd();
    m_scheduler.advance(0.5);
    ASSERT_EQ(first.calls, 1);
    EXPECT_EQ(first.outcome, AgentTestOutcome::didNotArrive());
    m_selfTest.arrived(AgentSource::claudeCode, AgentTestOutcome::shown());
    m_scheduler.advance(0.5);
    EXPECT_EQ(second.outcome, AgentTestOutcome::shown());
}

TEST_F(AgentHookSelfTestReceivers, EachArrivalAnswersTheOldestWaitingRunOfItsAgent)
{
    Heard claudeFirst;
    Heard codex;
    Heard claudeSecond;
    m_selfTest.run(AgentSource::claudeCode, recordInto(claudeFirst));
    m_selfTest.run(AgentSource::codex, recordInto(codex));
    m_selfTest.run(AgentSource::claudeCode, recordInto(claudeSecond));
    letShellsEnd();
    m_selfTest.arrived(AgentSource::claudeCode, AgentTestOutcome::shown());
    m_selfTest.arrived(AgentSource::codex, AgentTestOutcome::held(TriageMode::vipOnly));
    m_scheduler.advance(1.0);
    EXPECT_EQ(claudeFirst.outcome, AgentTestOutcome::shown());
    EXPECT_EQ(codex.outcome, AgentTestOutcome::held(TriageMode::vipOnly));
    EXPECT_EQ(claudeSecond.outcome, AgentTestOutcome::didNotArrive());
}

TEST_F(AgentHookSelfTestReceivers, AShellThatCannotStartAnswersAtOnceButNotInsideTheCall)
{
    m_selfTest.setShellForTesting(u"/nonexistent/sh"_s);
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    EXPECT_EQ(heard.calls, 0);
    ASSERT_TRUE(waitUntil([&] {
        m_scheduler.advance(0);
        return heard.calls == 1;
    }));
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
    EXPECT_EQ(m_scheduler.elapsed(), 0);
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(u"test could not run /nonexistent/sh ("_s));
    // An arrival now has no run to answer, and the stop timer is gone with the run.
    m_selfTest.arrived(AgentSource::claudeCode, AgentTestOutcome::shown());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

TEST_F(AgentHookSelfTestReceivers, AShellStillRunningAfterTwoMinutesIsStopped)
{
    const TempHome home;
    const QString script = home.path() + u"/hang.sh"_s;
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexec sleep 600\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_selfTest.setShellForTesting(script);
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    drainMainQueue();
    m_scheduler.advance(119);
    EXPECT_EQ(heard.calls, 0);
    m_scheduler.advance(1);
    ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() == 1; }));
    m_scheduler.advance(1.0);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
}

// The real road: the hook command run by the self-test reaches the local API through the harness's
// keyring and curl, steered to the test server by a curlrc in CURL_HOME, which the shell inherits
// from this process as it would from the application.
class AgentHookSelfTestEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s
            || QStandardPaths::findExecutable(u"secret-tool"_s).isEmpty()
            || QStandardPaths::findExecutable(u"curl"_s).isEmpty())
            GTEST_SKIP()
                << "needs the private Secret Service of tests/harness/with_services.sh, secret-tool and curl";
        m_lock = std::make_unique<SessionBusLock>(kLocalApiLock);
        ASSERT_TRUE(m_lock->acquired());
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        m_defaults = std::make_unique<UserDefaults>(m_home.path() + u"/defaults.json"_s);
        m_settings = std::make_unique<SettingsModel>(*m_defaults, m_notifications);
        m_model.triageMode = [this] { return m_settings->mode(); };
        m_history = std::make_unique<HistoryStore>(systemScheduler(), m_keychain);
        m_handler = std::make_unique<AgentCardHandler>(m_model, *m_settings, *m_history, m_frontmost);
        m_handler->onTestArrived = [this](AgentSource source, const AgentTestOutcome &outcome) {
            m_selfTest.arrived(source, outcome);
        };
        m_environment.set("CURL_HOME", m_home.path().toUtf8());
        // The application may run inside a terminal; the test must not depend on it.
        m_environment.set("WINDOWID", "4194317");
        m_frontmost.windows = {{4194317, u"XTerm"_s}};
        m_frontmost.frontmost = u"XTerm"_s;

        m_server = std::make_unique<PostServer>(m_model, systemScheduler(), m_keychain, 0);
        m_server->onAgent = m_handler->onAgent();
        m_server->start(0);
        ASSERT_TRUE(waitUntil([&] { return m_server->listeningPort() != 0; }));
        ASSERT_TRUE(waitUntil([&] { return m_server->hasToken(); }));
        steerCurlTo(m_server->listeningPort());
    }
    void TearDown() override
    {
        m_server.reset();
        m_handler.reset();
        m_history.reset();
        drainMainQueue();
    }

    void steerCurlTo(quint16 port)
    {
        QFile curlrc(m_home.path() + u"/.curlrc"_s);
        ASSERT_TRUE(curlrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        curlrc.write("connect-to = 127.0.0.1:17893:127.0.0.1:" + QByteArray::number(port) + "\n");
    }

    bool waitFor(const std::vector<Heard *> &runs)
    {
        return waitUntil(
            [&] {
                for (const Heard *heard : runs)
                    if (heard->calls == 0)
                        return false;
                return true;
            },
            20000);
    }

    TempHome m_home;
    ScopedEnvironment m_environment;
    std::unique_ptr<SessionBusLock> m_lock;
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

TEST_F(AgentHookSelfTestEndToEnd, ShownHeldAndOverlappingRunsEachReportWhatHappened)
{
    Heard shown;
    QElapsedTimer clock;
    clock.start();
    m_selfTest.run(AgentSource::claudeCode, recordInto(shown));
    ASSERT_TRUE(waitFor({&shown}));
    EXPECT_EQ(shown.outcome, AgentTestOutcome::shown());
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(m_model.current()->title, u"Claude Code finished in Brevane test"_s);

    m_settings->setMode(TriageMode::silent);
    Heard claudeHeld;
    Heard codexHeld;
    Heard claudeAgain;
    m_selfTest.run(AgentSource::claudeCode, recordInto(claudeHeld));
    m_selfTest.run(AgentSource::codex, recordInto(codexHeld));
    m_selfTest.run(AgentSource::claudeCode, recordInto(claudeAgain));
    ASSERT_TRUE(waitFor({&claudeHeld, &codexHeld, &claudeAgain}));
    const AgentTestOutcome held = AgentTestOutcome::held(TriageMode::silent);
    EXPECT_EQ(claudeHeld.outcome, held);
    EXPECT_EQ(codexHeld.outcome, held);
    EXPECT_EQ(claudeAgain.outcome, held);
    EXPECT_TRUE(m_log.contains(u"in-app test for codex: held by \u201CNothing gets through\u201D"_s));
}

TEST_F(AgentHookSelfTestEndToEnd, AServerThatDoesNotListenMeansDidNotArrive)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 unused = probe.serverPort();
    probe.close();
    steerCurlTo(unused);
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    ASSERT_TRUE(waitFor({&heard}));
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
    EXPECT_FALSE(m_model.hasCurrent());
}

} // namespace
} // namespace brevane
