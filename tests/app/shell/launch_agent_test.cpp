/*
 * Drives a LaunchAgent through reconcile() and setEnabled() against fake login services, and
 * checks the service state, the outcome text kept in the defaults and the stored fingerprint of
 * the unit definition. Each scenario builds a fresh AgentRig, sets whatever wish, fingerprint and
 * service state it needs, and only then calls reconcile(), which acts on them. Those settings
 * choose the path: seeding the wish, registering a changed unit again, repairing a lost job,
 * registering a missing unit with one delayed retry, or falling back to the autostart entry. Time
 * moves only when a test advances the manual scheduler.
 */
#include "app/shell/launch_agent.h"
#include "core/shell/login_unit.h"
#include "platform/defaults/user_defaults.h"
#include "tests/fakes/fake_login_services.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/manual_scheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Members are constructed in this order and destroyed in reverse. The folder has to exist before
// the defaults take a path inside it, and the agent comes last because it is built from the
// services, defaults and scheduler above it.
struct AgentRig
{
    [[nodiscard]] std::optional<QString> outcome() const
    {
        return defaults.stringValue(u"launchAgentLastRepair"_s);
    }
    [[nodiscard]] std::optional<QString> storedFingerprint() const
    {
        return defaults.stringValue(u"launchAgentPlistFingerprint"_s);
    }
    // Computed from the fake's definition at each call, so it follows a definition that a test has
    // just edited.
    [[nodiscard]] QString currentFingerprint() const { return LoginUnit::fingerprint(services.definition); }
    // Plays a choice stored by an earlier run. Without one, reconcile() first derives the wish
    // from what is installed.
    void wish(bool on) { defaults.setValue(u"launchAtLoginDesired"_s, on); }

    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    FakeLoginServices services;
    LaunchAgent agent {services, defaults, scheduler};
};

TEST(LaunchAgentTest, FirstLaunchSeedsTheWishFromWhatIsInstalled)
{
    {
        SCOPED_TRACE("nothing installed: off, nothing to do");
        AgentRig rig;
        rig.agent.reconcile();
        // Comparing with QVariant(false) demands a stored value: an empty QVariant would not be
        // equal, so "off" has to be written down and not merely assumed.
        EXPECT_EQ(rig.defaults.object(u"launchAtLoginDesired"_s), QVariant(false));
        EXPECT_EQ(rig.outcome(), u"intent=off, nothing to do"_s);
        EXPECT_TRUE(rig.services.calls.isEmpty());
    }
    {
        SCOPED_TRACE("an autostart entry already there: the wish is on");
        AgentRig rig;
        rig.services.loginItem = LoginServiceStatus::enabled;
        rig.agent.reconcile();
        EXPECT_EQ(rig.defaults.object(u"launchAtLoginDesired"_s), QVariant(true));
        // The unit takes over from the entry, so two copies do not start at login.
        EXPECT_EQ(rig.services.loginItem, LoginServiceStatus::notRegistered);
        EXPECT_EQ(rig.services.unit, LoginServiceStatus::enabled);
    }
}

TEST(LaunchAgentTest, AChangedOrNeverConfirmedUnitIsRegisteredAgainAndConfirmedOnlyByTheUserManager)
{
    struct Case
    {
        const char *name;
        // Set on the fake before reconcile() runs. With absent, registrationTakes decides whether
        // the job turns up afterwards; with unchecked, the registration goes through but cannot be
        // confirmed.
        JobCheck jobAfterwards;
        bool registrationTakes;
        QString outcome;
        bool fingerprintStored;
    };
    const Case cases[] = {
        {"the job is there afterwards", JobCheck::absent, true,
            u"unit file changed → re-registered with the new job definition"_s, true},
        {"the user manager still lacks it", JobCheck::absent, false,
            u"unit file changed → re-registration FAILED, the user manager still has the old definition"_s,
            false},
        {"the user manager cannot be asked", JobCheck::unchecked, true,
            u"unit file changed → re-registered, but the user manager could not be asked whether it holds "
            u"the "
            u"job"_s,
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentRig rig;
        rig.wish(true);
        // Enabled with no stored fingerprint is what "never confirmed" means here: reconcile()
        // treats it like a changed unit file.
        rig.services.unit = LoginServiceStatus::enabled;
        rig.services.job = c.jobAfterwards;
        rig.services.registrationTakes = c.registrationTakes;
        rig.agent.reconcile();
        EXPECT_EQ(rig.outcome(), c.outcome);
        // A fingerprint is stored only in the first row. In the other two the definition stays
        // unconfirmed, so the stored state never claims more than the user manager has shown.
        EXPECT_EQ(rig.storedFingerprint(),
            c.fingerprintStored ? std::optional(rig.currentFingerprint()) : std::nullopt);
        // The old registration is dropped first, even though the unit already counts as enabled.
        EXPECT_EQ(rig.services.calls.first(), u"unregisterUnit"_s);
    }
    {
        SCOPED_TRACE("a new version changes the unit: registered once more");
        AgentRig rig;
        rig.wish(true);
        rig.services.unit = LoginServiceStatus::enabled;
        rig.services.job = JobCheck::present;
        rig.agent.reconcile();
        ASSERT_EQ(rig.storedFingerprint(), rig.currentFingerprint());
        // Clearing the record lets the next check judge the second pass alone: with a matching
        // fingerprint and a present job, it makes no service calls.
        rig.services.calls.clear();
        rig.agent.reconcile();
        EXPECT_EQ(rig.outcome(), u"enabled, and the user manager has the job"_s);
        EXPECT_TRUE(rig.services.calls.isEmpty());
        // One added line is enough to change the fingerprint, so the settled unit takes the
        // re-registration path again.
        rig.services.definition += "RestartSec=3\n";
        rig.agent.reconcile();
        EXPECT_EQ(rig.outcome(), u"unit file changed → re-registered with the new job definition"_s);
        EXPECT_EQ(rig.storedFingerprint(), rig.currentFingerprint());
    }
}

TEST(LaunchAgentTest, EnabledWithoutAJobIsRepairedOnce)
{
    for (const bool repairTakes : {true, false}) {
        SCOPED_TRACE(repairTakes);
        AgentRig rig;
        rig.wish(true);
        // A matching fingerprint rules out the "unit file changed" path, leaving the missing job
        // as the only reason to act.
        rig.defaults.setValue(u"launchAgentPlistFingerprint"_s, rig.currentFingerprint());
        rig.services.unit = LoginServiceStatus::enabled;
        rig.services.registrationTakes = repairTakes;
        rig.agent.reconcile();
        // The exact list holds for both results: a repair that fails is reported after one
        // unregister and register pair, not tried again within the same pass.
        EXPECT_EQ(rig.services.calls, (QStringList {u"unregisterUnit"_s, u"registerUnit"_s}));
        EXPECT_EQ(rig.outcome(),
            repairTakes
                ? u"status said enabled but the user manager had NO job — repaired"_s
                : u"status said enabled but the user manager had NO job — repair FAILED, crash recovery "
                  u"is off"_s);
    }
}

TEST(LaunchAgentTest, AnUnregisteredUnitGetsASecondAttemptFiveSecondsLater)
{
    struct Case
    {
        const char *name;
        bool secondTakes;
        bool switchedOffMeanwhile;
        std::optional<QString> outcome;
    };
    const Case cases[] = {
        {"second attempt works", true, false, u"was notRegistered → re-registered on attempt 2"_s},
        {"second attempt fails", false, false,
            u"was notRegistered → STILL no job in the user manager after 2 attempts (status says enabled), "
            u"crash recovery is off"_s},
        {"switched off within the 5 s", true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentRig rig;
        rig.wish(true);
        rig.defaults.setValue(u"launchAgentPlistFingerprint"_s, rig.currentFingerprint());
        // The first attempt has to fail so that a retry gets scheduled; the row's own result is
        // set afterwards and applies to the second attempt only.
        rig.services.registrationTakes = false;
        rig.agent.reconcile();
        EXPECT_EQ(rig.outcome(), std::nullopt) << "nothing is recorded before the retry";
        rig.services.registrationTakes = c.secondTakes;
        // The second attempt would succeed in this row, so the missing outcome shows that
        // switching off cancels the retry's effect.
        if (c.switchedOffMeanwhile)
            rig.agent.setEnabled(false);
        // Stops a tenth of a second short of the delay, at 4.9 of 5 seconds, to show the retry
        // does not come early; the next advance reaches it.
        rig.scheduler.advance(LaunchAgent::kRetryDelay - 0.1);
        EXPECT_EQ(rig.outcome(), std::nullopt);
        rig.scheduler.advance(0.1);
        EXPECT_EQ(rig.outcome(), c.outcome);
    }
    {
        SCOPED_TRACE("first attempt works");
        AgentRig rig;
        rig.wish(true);
        rig.defaults.setValue(u"launchAgentPlistFingerprint"_s, rig.currentFingerprint());
        rig.agent.reconcile();
        EXPECT_EQ(rig.outcome(), u"was notRegistered → re-registered on attempt 1"_s);
        // Success at once leaves no retry waiting that could register the unit again later.
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
}

TEST(LaunchAgentTest, WithoutAUserManagerTheAutostartEntryStartsBrevaneAtLogin)
{
    AgentRig rig;
    LogCapture log;
    rig.wish(true);
    rig.services.unit = LoginServiceStatus::notFound;
    rig.services.job = JobCheck::unchecked;
    rig.services.unitError = u"no systemd user manager answers"_s;
    rig.agent.reconcile();
    EXPECT_EQ(rig.services.loginItem, LoginServiceStatus::enabled);
    EXPECT_TRUE(log.contains(
        u"Brevane: unit registration failed (no systemd user manager answers); falling back to the autostart "
        u"entry"_s));
    EXPECT_EQ(rig.outcome(),
        u"no systemd user manager answers → started at login by the autostart entry, crash recovery is off"_s);
    // The autostart entry says nothing about the unit, so no definition is recorded as confirmed.
    EXPECT_EQ(rig.storedFingerprint(), std::nullopt);
    // With no unit available, the autostart entry alone makes the agent count as enabled.
    EXPECT_TRUE(rig.agent.isEnabled());

    rig.services.loginItemError = u"could not write it"_s;
    rig.agent.setEnabled(true);
    EXPECT_TRUE(log.contains(u"Brevane: launch-at-login change failed: could not write it"_s));

    // The error set above is still in place, yet switching off takes effect and the wish is stored
    // as false.
    rig.agent.setEnabled(false);
    EXPECT_FALSE(rig.agent.isEnabled());
    EXPECT_EQ(rig.defaults.object(u"launchAtLoginDesired"_s), QVariant(false));
}

} // namespace
} // namespace brevane
