/*
 * Tests the self-check that tells whether a Focus filter change reaches the app, either at once by
 * a notification or later by a poll that compares the filter with the one seen at the start. The
 * first fixture keeps the filter in a variable and posts the notification itself. The second runs
 * the real filter service on the session bus and changes the filter with external commands. In
 * both, the countdown and polls move only when a test advances the rig's scheduler.
 */
#include "app/prefs/focus_self_check.h"
#include "core/prefs/triage_texts.h"
#include "platform/focus/focus_filter_service.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

using State = FocusSelfCheck::State;

// The self-check on the manual clock over a filter the test applies.
struct FocusSelfCheckTest : ::testing::Test
{
    void SetUp() override
    {
        rig.inputs.readFocusFilter = [this] {
            // Counted so that a test can prove that no poll ran, which the state alone would not
            // show.
            ++reads;
            return applied;
        };
        check.setPrefs(&rig.make());
    }
    // Posts the notification without touching applied, so a pass that follows can only come from
    // the push.
    void push() { rig.notifications.post(u"BrevaneFocusFilterChanged"_s, {{u"mode"_s, u"vipOnly"_s}}); }

    PrefsRig rig;
    std::optional<BrevaneFocusFilter::Applied> applied;
    int reads = 0;
    // Declared after rig and so destroyed before it, while the prefs it was given still exist.
    FocusSelfCheck check;
};

TEST_F(FocusSelfCheckTest, APushPassesAtOnceAndALaterPollChangesNothing)
{
    check.start();
    EXPECT_EQ(check.state(), State::running);
    EXPECT_EQ(check.secondsLeft(), 75);
    EXPECT_TRUE(check.countdownText().endsWith(u"attached. 75s"_s)) << check.countdownText().toStdString();
    EXPECT_EQ(check.observedMode(), TriageMode::everything) << "nothing applied reads as everything";
    EXPECT_EQ(check.seesText(), u"Brevane currently sees: Everything gets through"_s);
    rig.scheduler.advance(2);
    EXPECT_EQ(check.secondsLeft(), 73);
    push();
    EXPECT_EQ(check.state(), State::passedPush);
    // The filter now differs from the one at the start, so a poll that was still running would
    // notice it. Ten seconds leave room for several, yet neither the state nor the read count may
    // change.
    applied = BrevaneFocusFilter::Applied {TriageMode::silent, u"Sleep"_s};
    const int readsAtVerdict = reads;
    rig.scheduler.advance(10);
    EXPECT_EQ(check.state(), State::passedPush);
    EXPECT_EQ(reads, readsAtVerdict) << "no poll after the verdict";
}

TEST_F(FocusSelfCheckTest, APollThatSeesAnotherFilterPassesWithADelay)
{
    // Applied before start(), so it becomes the baseline and does not count as a change.
    applied = BrevaneFocusFilter::Applied {TriageMode::triage, u"Work"_s};
    check.start();
    EXPECT_EQ(check.observedMode(), TriageMode::triage);
    // The same filter again, or a Focus turned off and on between two polls: no change seen.
    rig.scheduler.advance(3);
    EXPECT_EQ(check.state(), State::running);
    // The name alone changing is a change.
    applied = BrevaneFocusFilter::Applied {TriageMode::triage, u"Deep Work"_s};
    // Polls come every 3 seconds. The one at 3 s saw the same filter, at 5.9 s the next is not yet
    // due, and at 6.0 s it sees the new name.
    rig.scheduler.advance(2.9);
    EXPECT_EQ(check.state(), State::running);
    rig.scheduler.advance(0.1);
    EXPECT_EQ(check.state(), State::passedPull);
    // The first verdict stands: a push after it does not turn a delayed pass into an immediate
    // one.
    push();
    EXPECT_EQ(check.state(), State::passedPull);
}

TEST_F(FocusSelfCheckTest, NothingFor75SecondsFailsAndRunAgainStartsAfresh)
{
    check.start();
    // With nothing applied, the polls up to 72 s find no change. At 74 s one second is left, and
    // the run fails only when the full 75 have passed.
    rig.scheduler.advance(74);
    EXPECT_EQ(check.state(), State::running);
    EXPECT_EQ(check.secondsLeft(), 1);
    rig.scheduler.advance(1);
    EXPECT_EQ(check.state(), State::failed);

    // A fresh run, with a fresh baseline: the filter applied now is what it compares with.
    applied = BrevaneFocusFilter::Applied {TriageMode::silent, u"Sleep"_s};
    check.start();
    EXPECT_EQ(check.secondsLeft(), 75);
    // Two polls pass without a verdict because the baseline was taken again. Against the first
    // run's baseline, with no filter, the first poll would already have seen a change.
    rig.scheduler.advance(6);
    EXPECT_EQ(check.state(), State::running);
    applied.reset();
    rig.scheduler.advance(3);
    EXPECT_EQ(check.state(), State::passedPull) << "a Focus turned off is a change too";
}

TEST_F(FocusSelfCheckTest, StopAndTeardownLeaveNothingListening)
{
    check.start();
    check.cancel();
    EXPECT_EQ(check.state(), State::idle);
    // A canceled run must neither pass on a push nor count down to a failure.
    push();
    rig.scheduler.advance(100);
    EXPECT_EQ(check.state(), State::idle);

    auto abandoned = std::make_unique<FocusSelfCheck>();
    abandoned->setPrefs(rig.prefs.get());
    abandoned->start();
    // Destroyed in the middle of a run. An observer or timer left behind would now act on a
    // deleted object, so the push and the 100 seconds below must not reach it.
    abandoned.reset();
    const int readsBefore = reads;
    push();
    rig.scheduler.advance(100);
    EXPECT_EQ(reads, readsBefore) << "no poll of an abandoned run";
}

// Both paths over the private session bus: the filter service on its own
// connection, applied and cleared by real dbus-send calls.
struct FocusSelfCheckBusTest : ::testing::Test
{
    void SetUp() override
    {
        // A skip here leaves the test body out, but TearDown still runs, with the pointers not yet
        // set.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under tests/harness/with_services.sh)";
        lock = std::make_unique<SessionBusLock>(u"com.brevane.test.FocusFilterLock"_s);
        ASSERT_TRUE(lock->acquired());
        bus = std::make_unique<BusConnection>(QDBusConnection::SessionBus, u"self-check-service"_s);
        service = std::make_unique<FocusFilterService>(
            [this](TriageModeAppEnum mode, const QString &label) {
                // When announce is off, the service still holds the new filter but no notification
                // is posted. This is how a missed announcement is played.
                if (announce)
                    BrevaneFocusFilter {mode, label}.perform(rig.notifications);
            },
            **bus);
        ASSERT_TRUE(service->start());
        // Each poll asks the service for its current filter, and the mode is converted to the type
        // the prefs use.
        rig.inputs.readFocusFilter = [this]() -> std::optional<BrevaneFocusFilter::Applied> {
            const std::optional<FocusFilterService::Applied> current = service->current();
            if (!current)
                return std::nullopt;
            return BrevaneFocusFilter::Applied {toTriageMode(current->mode), current->label};
        };
        check.setPrefs(&rig.make());
    }
    void TearDown() override
    {
        // The service is null if SetUp skipped or failed early. It stops before the connection it
        // runs on is released, and the lock goes last, so another holder can't start while the
        // service is still up.
        if (service)
            service->stop();
        service.reset();
        bus.reset();
        lock.reset();
    }
    void dbusSend(const QStringList &call)
    {
        QProcess process;
        process.start(u"dbus-send"_s,
            QStringList {u"--session"_s, u"--print-reply"_s, u"--dest=com.brevane.FocusFilter"_s,
                u"/com/brevane/FocusFilter"_s}
                + call);
        // The service answers from this same process, and dbus-send waits for its reply. A
        // blocking wait could keep the service from answering, so events are handled while the
        // process runs. Once it has exited, the call has been answered and callers can check the
        // result directly.
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    PrefsRig rig;
    std::unique_ptr<SessionBusLock> lock;
    std::unique_ptr<BusConnection> bus;
    std::unique_ptr<FocusFilterService> service;
    bool announce = true;
    FocusSelfCheck check;
};

TEST_F(FocusSelfCheckBusTest, TheAnnouncementOfAnAppliedFilterIsThePush)
{
    check.start();
    // The clock is not advanced, so no poll is due and the pass can only come from the
    // announcement.
    dbusSend({u"com.brevane.FocusFilter1.Apply"_s, u"string:vipOnly"_s, u"string:Work"_s});
    EXPECT_EQ(check.state(), State::passedPush);
}

TEST_F(FocusSelfCheckBusTest, AMissedAnnouncementIsCaughtByThePoll)
{
    // Off before the first call, so neither applying nor clearing is announced. The filter applied
    // here becomes the baseline, and its removal shows up only at the next poll.
    announce = false;
    dbusSend({u"com.brevane.FocusFilter1.Apply"_s, u"string:triage"_s, u"string:Work"_s});
    check.start();
    EXPECT_EQ(check.observedMode(), TriageMode::triage);
    dbusSend({u"com.brevane.FocusFilter1.Clear"_s});
    EXPECT_EQ(check.state(), State::running);
    rig.scheduler.advance(FocusSelfCheck::kPollInterval);
    EXPECT_EQ(check.state(), State::passedPull);
    EXPECT_EQ(check.observedMode(), TriageMode::everything);
}

// The commands the copy buttons give, run as a keyboard shortcut runs them: they start and end a Focus.
TEST_F(FocusSelfCheckBusTest, TheCopiedCommandsStartAndEndAFocusAsTheyAre)
{
    const auto run = [](const QString &command) {
        QProcess shell;
        // Run through a shell, so the quoting inside the copied text is tested as well.
        shell.start(u"/bin/sh"_s, {u"-c"_s, command});
        ASSERT_TRUE(waitUntil([&] { return shell.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    };
    run(TriageTexts::applyFilterCommand());
    // run() waits only for the shell to exit, and a command may exit before the service has
    // handled its message. The test therefore waits for the filter itself to appear, and below for
    // it to go.
    ASSERT_TRUE(waitUntil([&] { return service->current().has_value(); }, 10000));
    EXPECT_EQ(service->current()->mode, TriageModeAppEnum::vipOnly);
    EXPECT_EQ(service->current()->label, u"Work"_s);
    run(TriageTexts::clearFilterCommand());
    EXPECT_TRUE(waitUntil([&] { return !service->current().has_value(); }, 10000));
}

} // namespace
} // namespace brevane
