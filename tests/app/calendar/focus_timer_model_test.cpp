/*
 * Tests the focus timer, first as a bare model that is handed its runs, then through whole cycles
 * on a manual clock. TimerRig owns what outlives one timer: the defaults file, the settings, the
 * clock and the fakes. Its make() builds a timer on them, so destroying the timer and calling
 * make() again is a relaunch. Tests act on the timer, move the clock with runTo() and then read
 * three records: the phase ends its callback reported, the deadlines it asked the fake wall clock
 * for, and the state saved on disk.
 */
#include "app/calendar/focus_timer_model.h"
#include "app/cards/settings_model.h"
#include "core/calendar/focus_timer_state.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_session_power.h"
#include "tests/fakes/fake_wall_clock_timer.h"
#include "tests/fakes/manual_scheduler.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace brevane {
namespace {

const QDateTime kStart(QDate(2025, 1, 6), QTime(9, 0), QTimeZone::utc());

RunningSpan running()
{
    return RunningSpan {.start = kStart};
}

RunningSpan paused()
{
    return RunningSpan {.start = kStart, .pausedAt = kStart.addSecs(60)};
}

TEST(FocusTimerModelTest, PausedFollowsTheRunBeforeTheStopwatch)
{
    struct Row
    {
        const char *what;
        std::optional<PomodoroRun> pomodoro;
        std::optional<Stopwatch> stopwatch;
        bool paused;
    };
    // No span is set, and that is what makes a run wait.
    const PomodoroRun waiting {.phase = PomodoroPhase::work};
    const Row rows[] = {
        {"nothing", std::nullopt, std::nullopt, false},
        {"a running block", PomodoroRun {.span = running()}, std::nullopt, false},
        {"a paused break", PomodoroRun {.phase = PomodoroPhase::shortBreak, .span = paused()}, std::nullopt,
            true},
        {"a paused stopwatch", std::nullopt, Stopwatch {paused()}, true},
        {"a running block beside a paused stopwatch", PomodoroRun {.span = running()}, Stopwatch {paused()},
            false},
        {"a paused block beside a running stopwatch", PomodoroRun {.span = paused()}, Stopwatch {running()},
            true},
        // A waiting run has no span to be paused: the stopwatch decides.
        {"a waiting run beside a paused stopwatch", waiting, Stopwatch {paused()}, true},
        {"a waiting run alone", waiting, std::nullopt, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        FocusTimerModel timer;
        timer.setStopwatch(row.stopwatch);
        // Taken with the stopwatch already set and before the signal is connected, so only changes
        // made by the run are counted. A running block beside a paused stopwatch turns true to
        // false, one change; a waiting run beside it leaves true as it was, none.
        const bool before = timer.isPaused();
        int changes = 0;
        QObject::connect(&timer, &FocusTimerModel::isPausedChanged, [&] { ++changes; });
        timer.setPomodoro(row.pomodoro);
        EXPECT_EQ(timer.isPaused(), row.paused);
        // The run arriving announces the paused state only when it turns it over.
        EXPECT_EQ(changes, row.paused != before ? 1 : 0);
    }
}

TEST(FocusTimerModelTest, AnnouncesRealChangesOnly)
{
    FocusTimerModel timer;
    int pomodoroChanges = 0;
    QObject::connect(&timer, &FocusTimerModel::pomodoroChanged, [&] { ++pomodoroChanges; });
    timer.setPomodoro(PomodoroRun {.span = running()});
    timer.setPomodoro(PomodoroRun {.span = running()});
    EXPECT_EQ(pomodoroChanges, 1);
    timer.setPomodoro(PomodoroRun {.phase = PomodoroPhase::work});
    EXPECT_EQ(pomodoroChanges, 2);
    EXPECT_EQ(timer.property("pomodoro").toMap().value(QStringLiteral("isWaiting")), true);
    timer.setPomodoro(std::nullopt);
    EXPECT_FALSE(timer.property("pomodoro").isValid());
}

using namespace Qt::StringLiterals;

// Gives any time on January 6, not just nine o'clock; in UTC, so the expected times are the same
// in whatever zone the tests run.
QDateTime nineOClock(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 1, 6), QTime(hour, minute, second), QTimeZone::utc());
}

// One report from the timer: the phase that ended and the run as it stands afterwards. A block
// that ends at 09:25 is kept as work beside a short break that starts at 09:25.
struct PhaseEnd
{
    PomodoroPhase ended;
    PomodoroRun run;
    bool operator==(const PhaseEnd &) const = default;
};

// A timer over real defaults in a temporary folder, the manual clock (which
// starts at 09:00:00) and fake wall-clock deadlines and wakes.
struct TimerRig
{
    TimerRig()
    {
        settings.setPomodoroWork(25), settings.setPomodoroShortBreak(5), settings.setPomodoroLongBreak(15);
    }

    // The reference is good until the next make() or timer.reset(). The callback is attached after
    // construction, so ends lists what is reported from then on.
    FocusTimerModel &make()
    {
        timer = std::make_unique<FocusTimerModel>(settings, defaults, scheduler, &wallClock, &power);
        timer->onPhaseEnded = [this](PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &) {
            ends.push_back({ended, run});
        };
        return *timer;
    }

    // Runs to `hour:minute` on the clock, through every deadline on the way.
    void runTo(int hour, int minute, int second = 0)
    {
        // The target is an absolute time and must not lie before the clock's present; the distance
        // in milliseconds becomes the seconds that settle() takes.
        settle(scheduler,
            static_cast<double>(scheduler.now().msecsTo(nineOClock(hour, minute, second))) / 1000.0);
    }

    // Reads the file through a new UserDefaults, so it sees what has reached the disk and not what
    // the timer's own defaults object holds in memory. Nothing saved and a state that cannot be
    // decoded both give nullopt.
    [[nodiscard]] std::optional<FocusTimerState> saved() const
    {
        const std::optional<QByteArray> data = UserDefaults(defaults.filePath()).data(u"focusTimerState"_s);
        return data ? FocusTimerState::decoded(*data) : std::nullopt;
    }

    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ManualScheduler scheduler;
    FakeWallClockTimer wallClock {scheduler};
    FakeSessionPower power;
    std::unique_ptr<FocusTimerModel> timer;
    std::vector<PhaseEnd> ends;
};

TEST(FocusTimerCycleTest, ABlockAndItsBreakEndOnTheWallClock)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    EXPECT_EQ(timer.readout(nineOClock(9, 0), false), u"25:00"_s);
    timer.startPomodoro();
    EXPECT_EQ(rig.wallClock.deadlines.back(), nineOClock(9, 25));
    rig.runTo(9, 24, 59);
    EXPECT_TRUE(rig.ends.empty());
    rig.runTo(9, 25);
    const PomodoroRun onBreak {PomodoroPhase::shortBreak, 1, RunningSpan {.start = nineOClock(9, 25)}};
    EXPECT_EQ(rig.ends, (std::vector<PhaseEnd> {{PomodoroPhase::work, onBreak}}));
    EXPECT_EQ(rig.saved()->pomodoro, onBreak);
    EXPECT_EQ(rig.wallClock.deadlines.back(), nineOClock(9, 30));
    rig.runTo(9, 30);
    ASSERT_EQ(rig.ends.size(), 2u);
    // After the break the run waits: the phase is back to work, one block is done and there is no
    // span, so no deadline is set.
    EXPECT_EQ(rig.ends[1], (PhaseEnd {PomodoroPhase::shortBreak, PomodoroRun {.completedWork = 1}}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.readout(nineOClock(9, 40), false), u"25:00"_s);
    // A waiting run never ends by itself.
    rig.runTo(11, 0);
    EXPECT_EQ(rig.ends.size(), 2u);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
}

TEST(FocusTimerCycleTest, PausingHoldsTheClockAndMovesTheEnd)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    timer.startPomodoro();
    rig.runTo(9, 10);
    timer.pause();
    EXPECT_TRUE(timer.isPaused());
    EXPECT_FALSE(timer.isTicking());
    EXPECT_EQ(rig.scheduler.pendingCount(), 0) << "nothing is scheduled while paused";
    rig.runTo(9, 12);
    EXPECT_EQ(timer.readout(nineOClock(9, 12), false), u"15:00"_s);
    timer.resume();
    // Paused at 09:10 with 15 minutes left and resumed at 09:12, the block ends at 09:27. The
    // anchor moves by the same two minutes, from 09:00 to 09:02, so the end is still 25 minutes
    // after it.
    EXPECT_EQ(rig.wallClock.deadlines.back(), nineOClock(9, 27));
    EXPECT_EQ(timer.timelineAnchor(), nineOClock(9, 2));
    rig.runTo(9, 27);
    EXPECT_EQ(rig.ends.size(), 1u);
}

TEST(FocusTimerCycleTest, ASleepThroughABlockAndItsBreakGivesOneEnd)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    timer.startPomodoro();
    rig.runTo(9, 20);
    rig.wallClock.sleep();
    rig.runTo(10, 0);
    EXPECT_TRUE(rig.ends.empty());
    // By 10:00 both the block (09:25) and its break (09:30) are over. Only the last end is
    // reported, and once, although the clock and the session each tell of the wake.
    rig.wallClock.wake();
    rig.power.wake();
    EXPECT_EQ(
        rig.ends, (std::vector<PhaseEnd> {{PomodoroPhase::shortBreak, PomodoroRun {.completedWork = 1}}}));
    EXPECT_EQ(rig.saved()->pomodoro, PomodoroRun {.completedWork = 1});
    EXPECT_EQ(timer.pomodoro()->blockNumber(timer.plan()), 2);
}

TEST(FocusTimerCycleTest, ARelaunchCatchesUpSilently)
{
    struct Row
    {
        const char *what;
        int hour;
        int minute;
        PomodoroRun expected;
        std::optional<QDateTime> nextEnd;
    };
    const Row rows[] = {
        {"at 09:27 the break has 3 minutes left", 9, 27,
            {PomodoroPhase::shortBreak, 1, RunningSpan {.start = nineOClock(9, 25)}}, nineOClock(9, 30)},
        {"at 10:00 the run waits", 10, 0, {PomodoroPhase::work, 1, std::nullopt}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TimerRig rig;
        rig.make().startPomodoro();
        rig.runTo(9, 20);
        rig.timer.reset(); // quit
        // No timer exists at this point, so the deadlines pass unheard and the next make() has to
        // work out the run from the saved state.
        rig.scheduler.advance(
            static_cast<double>(rig.scheduler.now().msecsTo(nineOClock(row.hour, row.minute))) / 1000);
        const std::size_t deadlinesBefore = rig.wallClock.deadlines.size();
        FocusTimerModel &timer = rig.make();
        EXPECT_EQ(timer.pomodoro(), row.expected);
        EXPECT_EQ(rig.saved()->pomodoro, row.expected) << "the caught-up run is written back";
        EXPECT_EQ(rig.wallClock.deadlines.size(), deadlinesBefore + (row.nextEnd ? 1 : 0));
        if (row.nextEnd) {
            EXPECT_EQ(rig.wallClock.deadlines.back(), *row.nextEnd);
        }
        settle(rig.scheduler);
        EXPECT_TRUE(rig.ends.empty());
    }
}

TEST(FocusTimerCycleTest, ChangingTheWorkLengthMovesOrEndsTheBlock)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    timer.startPomodoro();
    rig.runTo(9, 12);
    rig.settings.setPomodoroWork(30);
    settle(rig.scheduler);
    EXPECT_EQ(rig.wallClock.deadlines.back(), nineOClock(9, 30));
    EXPECT_TRUE(rig.ends.empty());
    // At 09:12 a 10 minute block was already over at 09:10. It ends now, but the break counts from
    // 09:10, so 2 of its 5 minutes are gone and 3:00 is left.
    rig.settings.setPomodoroWork(10);
    settle(rig.scheduler);
    ASSERT_EQ(rig.ends.size(), 1u);
    EXPECT_EQ(rig.ends[0].ended, PomodoroPhase::work);
    EXPECT_EQ(timer.pomodoro()->span->start, nineOClock(9, 10));
    EXPECT_EQ(timer.readout(nineOClock(9, 12), false), u"3:00"_s);
}

TEST(FocusTimerCycleTest, SkipStartWorkAndStop)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    timer.skip(); // nothing to skip
    EXPECT_FALSE(rig.defaults.contains(u"focusTimerState"_s));
    timer.startPomodoro();
    rig.runTo(9, 5);
    // A skipped block counts as done, and its break starts at the moment of the skip. Skipping
    // that break leaves a waiting run, and skipping the waiting run starts the next block with the
    // count kept at 1; startWork() is what drops the count.
    timer.skip();
    EXPECT_EQ(timer.pomodoro(),
        (PomodoroRun {PomodoroPhase::shortBreak, 1, RunningSpan {.start = nineOClock(9, 5)}}));
    timer.skip();
    EXPECT_EQ(timer.pomodoro(), PomodoroRun {.completedWork = 1});
    rig.runTo(9, 7);
    timer.skip();
    EXPECT_EQ(
        timer.pomodoro(), (PomodoroRun {PomodoroPhase::work, 1, RunningSpan {.start = nineOClock(9, 7)}}));
    timer.startWork();
    EXPECT_EQ(timer.pomodoro(), PomodoroRun::started(nineOClock(9, 7))) << "a fresh cycle";
    EXPECT_TRUE(rig.ends.empty()) << "skips and starts give no card";

    // There and back, so that a mode is written; stop() then removes the saved run but leaves that
    // mode.
    timer.setMode(FocusTimerModel::Mode::stopwatch);
    timer.setMode(FocusTimerModel::Mode::pomodoro);
    timer.stop();
    EXPECT_EQ(timer.pomodoro(), std::nullopt);
    EXPECT_FALSE(rig.defaults.contains(u"focusTimerState"_s));
    EXPECT_EQ(rig.defaults.stringValue(u"focusTimerMode"_s), u"pomodoro"_s);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    EXPECT_EQ(timer.readout(nineOClock(9, 7), true), u"25:00"_s);
}

TEST(FocusTimerCycleTest, TheStopwatchSurvivesARelaunchWithItsLaps)
{
    TimerRig rig;
    FocusTimerModel &timer = rig.make();
    timer.startStopwatch();
    EXPECT_EQ(timer.mode(), FocusTimerModel::Mode::stopwatch);
    rig.runTo(9, 0, 10);
    timer.lap();
    timer.pause();
    rig.runTo(9, 1);
    // Laps hold the time run so far, not the gap since the last lap: with the stopwatch paused at
    // 10 seconds, a lap at 09:01 is 10 again.
    timer.lap(); // at the pause
    EXPECT_EQ(timer.stopwatch()->laps, (QList<double> {10, 10}));
    EXPECT_EQ(timer.readout(nineOClock(9, 1), true), u"0:10.00"_s);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    rig.timer.reset();
    FocusTimerModel &again = rig.make();
    EXPECT_EQ(again.mode(), FocusTimerModel::Mode::stopwatch);
    EXPECT_EQ(again.stopwatch()->laps, (QList<double> {10, 10}));
    EXPECT_TRUE(again.isPaused());
    again.stop();
    // The second argument asks a stopwatch for hundredths; without it the text stops at seconds.
    EXPECT_EQ(again.readout(nineOClock(9, 1), true), u"0:00.00"_s);
    EXPECT_EQ(again.readout(nineOClock(9, 1), false), u"0:00"_s);
}

TEST(FocusTimerCycleTest, DamagedStateIsDroppedAtStartUp)
{
    // An unknown phase, text that is not JSON, and an object with no run in it: each is treated as
    // no state and its key is removed from the file. A mode that is not known falls back to
    // pomodoro.
    for (const QByteArray &stored : {QByteArray(R"({"pomodoro":{"phase":"nap","completedWork":0}})"),
             QByteArray("not json"), QByteArray("{}")}) {
        SCOPED_TRACE(stored.constData());
        TimerRig rig;
        rig.defaults.setValue(u"focusTimerState"_s, stored);
        rig.defaults.setValue(u"focusTimerMode"_s, u"hourglass"_s);
        FocusTimerModel &timer = rig.make();
        EXPECT_EQ(timer.pomodoro(), std::nullopt);
        EXPECT_EQ(timer.mode(), FocusTimerModel::Mode::pomodoro);
        EXPECT_FALSE(UserDefaults(rig.defaults.filePath()).contains(u"focusTimerState"_s));
    }
}

} // namespace
} // namespace brevane
