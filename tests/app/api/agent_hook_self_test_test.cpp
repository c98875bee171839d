// The in-app test of an agent's hook: its receivers and timing on a manual clock with a shell that
// posts nothing. The whole road for real is tested beside the hook command (agent_hook_test.cpp).

#include "app/api/agent_hook_self_test.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QFile>

#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The optional tells "not reported yet" apart from a reported `did not arrive`, and the count
// catches a run that reports twice.
struct Heard
{
    std::optional<AgentTestOutcome> outcome;
    int calls = 0;
};

// The completion holds a reference, so the Heard must outlive the run that may still call it.
AgentHookSelfTest::Completion recordInto(Heard &heard)
{
    return [&heard](const AgentTestOutcome &outcome) {
        heard.outcome = outcome;
        ++heard.calls;
    };
}

// The log assertions further down expect these same texts after "in-app test for claude-code: ",
// so a change of wording here changes them too.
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
    // Runs before each test body; a test that needs another shell replaces this one before it
    // calls run().
    void SetUp() override { m_selfTest.setShellForTesting(u"/bin/true"_s); }

    // Lets the shells end and their settle timers start.
    void letShellsEnd()
    {
        // A run whose shell has ended holds two timers, its two-minute stop timer and its
        // one-second settle timer. With two runs going, the wait is therefore for four pending
        // timers; fewer means that a shell's end has not been noticed yet. Only then does moving
        // the clock measure from the shell's end.
        ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() >= 2 * m_selfTest.runningCount(); }));
        drainMainQueue();
    }

    // Declared before m_selfTest, which is built on it and is destroyed first.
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
    // The arrival comes 0.9 s after the shell's end, still inside the settle second, so it decides
    // the outcome reported at 1.0 s.
    m_selfTest.arrived(AgentSource::claudeCode, AgentTestOutcome::held(TriageMode::silent));
    m_scheduler.advance(0.1);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::held(TriageMode::silent));
    EXPECT_TRUE(m_log.contains(u"in-app test for claude-code: held by \u201CNothing gets through\u201D"_s));
    EXPECT_EQ(m_selfTest.runningCount(), 0);
    // 200 s reaches well past the two-minute limit: a stop timer left behind by the finished run
    // would fire here and could raise the count to 2.
    m_scheduler.advance(200);
    EXPECT_EQ(heard.calls, 1);
}

TEST_F(AgentHookSelfTestReceivers, NothingArrivingAndOtherAgentsEventsMeanDidNotArrive)
{
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    letShellsEnd();
    // Only a claude-code run is waiting, so this codex arrival must leave it unanswered.
    m_selfTest.arrived(AgentSource::codex, AgentTestOutcome::shown());
    m_scheduler.advance(1.0);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
    EXPECT_TRUE(m_log.contains(u"in-app test for claude-code: did not arrive"_s));
}

// The end of an earlier run must not take the receiver of a later one with it.
TEST_F(AgentHookSelfTestReceivers, AnEarlierRunsEndLeavesALaterRunListening)
{
    // On the manual clock the first shell ends at 0 and reports at 1.0; the second ends at 0.5 and
    // reports at 1.5. The arrival falls between the two reports.
    Heard first;
    Heard second;
    m_selfTest.run(AgentSource::claudeCode, recordInto(first));
    letShellsEnd();
    m_scheduler.advance(0.5);
    m_selfTest.run(AgentSource::claudeCode, recordInto(second));
    letShellsEnd();
    m_scheduler.advance(0.5);
    // The first run must be over before the arrival below, or that arrival would answer it as the
    // oldest one waiting.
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
    // All three settle timers start at the same clock time, so the single advance of one second
    // below ends all the runs.
    letShellsEnd();
    // Two claude-code runs wait but only one arrival comes: the first takes it and the second ends
    // with nothing.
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
    // The caller must be able to finish its own work after run() before the completion is called,
    // even when the failure is known early.
    EXPECT_EQ(heard.calls, 0);
    // Advancing by 0 runs work that is already due without moving the clock. The check of
    // elapsed() below then shows that a failed start does not wait out the settle second.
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
    // With `exec` the sleep takes the place of the shell, so stopping the process ends the sleep
    // itself. Its 600 s are far beyond the 120 s limit.
    file.write("#!/bin/sh\nexec sleep 600\n");
    // Closing writes out the buffered text; the script must be complete before it is run.
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_selfTest.setShellForTesting(script);
    Heard heard;
    m_selfTest.run(AgentSource::claudeCode, recordInto(heard));
    // letShellsEnd() would not do here: this shell does not end, so there is no settle timer to
    // wait for.
    drainMainQueue();
    m_scheduler.advance(119);
    EXPECT_EQ(heard.calls, 0);
    m_scheduler.advance(1);
    // At 120 s the stop timer has fired and is gone. The one timer pending is the settle timer,
    // started once the stopped shell has really ended, so the report comes at 121 s.
    ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() == 1; }));
    m_scheduler.advance(1.0);
    EXPECT_EQ(heard.outcome, AgentTestOutcome::didNotArrive());
}

} // namespace
} // namespace brevane
