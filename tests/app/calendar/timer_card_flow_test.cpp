/*
 * Runs a pomodoro through the calendar and cards features together on a manual clock. A phase that
 * ends posts a card on the cards model, and the test answers through that model's onTimerAction,
 * as a button would, to move the same run on. The timer comes from the launch hooks, so the rig
 * has to run those steps before a test asks for it.
 */
#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/calendar/calendar_feature.h"
#include "app/calendar/focus_timer_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/manual_scheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The calendar and cards features with the two timer hooks installed, as the launch installs them.
struct TimerCardRig
{
    TimerCardRig()
    {
        context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        cardsFeature = std::make_unique<CardsFeature>(context);
        calendarFeature = std::make_unique<CalendarFeature>(context, *cardsFeature);
        // Steps are picked by name, so a renamed step would be passed over here without an error.
        for (const LaunchStep &step : calendar().launchSteps()) {
            if ((step.name == u"timerPhaseEndedHook"_s || step.name == u"timerActionHook"_s) && step.run)
                (void)step.run();
        }
    }

    // Order matters: context is built over the three members above it, and both features go before
    // it on destruction.
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    NotificationCenter notifications;
    AppContext context {scheduler, defaults, notifications};
    std::unique_ptr<CardsFeature> cardsFeature;
    std::unique_ptr<CalendarFeature> calendarFeature;

    CardsFeature &cards() { return *cardsFeature; }
    CalendarFeature &calendar() { return *calendarFeature; }
};

TEST(TimerCardFlowTest, PhaseEndsPostCardsAndTheirButtonsDriveTheTimer)
{
    TimerCardRig rig;
    LogCapture log;
    ASSERT_TRUE(rig.calendar().hasFocusTimer()) << "the hook makes the timer";
    FocusTimerModel &timer = rig.calendar().focusTimer();
    timer.startPomodoro();
    settle(rig.scheduler, 25 * 60);
    ASSERT_TRUE(rig.cards().model().current());
    EXPECT_EQ(rig.cards().model().current()->title, u"Block 1 done"_s);
    EXPECT_EQ(rig.cards().model().current()->message, u"Short break, 5 min, starting now."_s);
    EXPECT_TRUE(log.contains(u"timer: work ended, now shortBreak"_s));

    // The card's skip-break button ends the break at once: the run waits, without a second card.
    ASSERT_TRUE(rig.cards().model().onTimerAction);
    rig.cards().model().onTimerAction(TimerCardAction::skipBreak);
    EXPECT_TRUE(timer.pomodoro()->isWaiting());
    rig.cards().model().onTimerAction(TimerCardAction::startWork);
    EXPECT_EQ(timer.pomodoro()->blockNumber(timer.plan()), 2);
    EXPECT_FALSE(timer.pomodoro()->isWaiting());
    // Block 2 takes 1500 s and its break 300 s, so after 1800 s the break's card is on screen and
    // two blocks are done, hence block 3.
    settle(rig.scheduler, 25 * 60 + 5 * 60);
    ASSERT_TRUE(rig.cards().model().current());
    EXPECT_EQ(rig.cards().model().current()->title, u"Break's over"_s);
    EXPECT_EQ(rig.cards().model().current()->message, u"Block 3 of 4 is ready when you are."_s);
    rig.cards().model().onTimerAction(TimerCardAction::stop);
    // Stopping removes the run altogether, unlike skipping a break, which leaves it waiting.
    EXPECT_EQ(timer.pomodoro(), std::nullopt);
}

} // namespace
} // namespace brevane
