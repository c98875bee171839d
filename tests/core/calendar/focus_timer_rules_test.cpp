/*
 * Tests the rules behind the focus timer and the stopwatch, with the time passed in as an
 * argument, so nothing waits for a real clock. A PomodoroPlan holds lengths and the cycle; a
 * PomodoroRun holds the phase, the count of finished blocks and, once it is started, a RunningSpan
 * that tracks start and pauses. Remaining time and end are worked out from span and plan on each
 * call. FocusTimerState stores a run and a stopwatch as JSON, while TimerClockFormat and TimerCard
 * turn the values into text and cards.
 */
#include "core/calendar/focus_timer_state.h"
#include "core/calendar/pomodoro_run.h"
#include "core/calendar/stopwatch.h"
#include "core/calendar/timer_card.h"
#include "core/calendar/timer_clock_format.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// One fixed day in UTC, so the difference between two of these times is plain clock arithmetic.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2025, 1, 6), QTime(hour, minute, second), QTimeZone::utc());
}

TEST(PomodoroPlanTest, MinutesAreHeldAndTheCycleIsAtLeastOne)
{
    // Arguments are minutes, results seconds. Each length is held between 1 and 120 minutes: 0
    // becomes 60 s, 500 becomes 7200 s. A cycle of 0 becomes 1.
    EXPECT_EQ(PomodoroPlan::minutes(0, 5, 500, 0), (PomodoroPlan {60, 300, 7200, 1}));
    EXPECT_EQ(PomodoroPlan::minutes(-3, 120, 121, 4), (PomodoroPlan {60, 7200, 7200, 4}));
    EXPECT_EQ(PomodoroPlan::minutes(25, 5, 15, 4), PomodoroPlan::classic());
    // make takes seconds and leaves short or fractional lengths as they are; here just the cycle
    // is raised to 1.
    EXPECT_EQ(PomodoroPlan::make(10.5, 1, 2, -2), (PomodoroPlan {10.5, 1, 2, 1}));

    const PomodoroPlan classic;
    struct Row
    {
        qint64 completed;
        PomodoroPhase expected;
    };
    // With four blocks to a cycle, the long break follows 4 and 8. Zero is a multiple of four too,
    // but has to give a short break, as does a negative count.
    for (const Row row : {Row {-1, PomodoroPhase::shortBreak}, Row {0, PomodoroPhase::shortBreak},
             Row {3, PomodoroPhase::shortBreak}, Row {4, PomodoroPhase::longBreak},
             Row {5, PomodoroPhase::shortBreak}, Row {8, PomodoroPhase::longBreak}}) {
        SCOPED_TRACE(row.completed);
        EXPECT_EQ(classic.breakAfter(row.completed), row.expected);
    }
    // A cycle of one makes the break after each block a long one.
    const PomodoroPlan everyOne = PomodoroPlan::minutes(25, 5, 15, 1);
    for (qint64 completed : {1, 2, 7})
        EXPECT_EQ(everyOne.breakAfter(completed), PomodoroPhase::longBreak);
}

TEST(RunningSpanTest, PauseAndResumeMoveTheEnd)
{
    PomodoroRun run = PomodoroRun::started(at(10, 0));
    const PomodoroPlan plan;
    EXPECT_EQ(run.endsAt(plan), at(10, 25));
    // Paused at the very moment of the start, so no time has run and the full 1500 s must remain.
    run.span->pause(at(10, 0));
    run.span->pause(at(10, 1)); // the first pause moment stays
    // While paused there is no end to name, because it moves on for as long as the pause lasts.
    EXPECT_EQ(run.endsAt(plan), std::nullopt);
    EXPECT_EQ(run.remaining(at(10, 5), plan), 1500);
    EXPECT_EQ(run.remaining(at(11, 5), plan), 1500);
    // Counted from the first pause at 10:00, this gives 150 s, which moves the end from 10:25:00
    // to 10:27:30. Had the second pause replaced the first, it would be 90 s.
    run.span->resume(at(10, 2, 30));
    EXPECT_EQ(run.span->pausedTotal, 150);
    EXPECT_EQ(run.endsAt(plan), at(10, 27, 30));
    run.span->resume(at(10, 9)); // not paused: nothing
    EXPECT_EQ(run.span->pausedTotal, 150);

    // The clock went back during the pause. The gap of -60 s counts as zero, for otherwise it
    // would add to the time run; the pause is lifted all the same.
    RunningSpan backwards {.start = at(10, 0), .pausedAt = at(10, 5)};
    backwards.resume(at(10, 4));
    EXPECT_EQ(backwards.pausedTotal, 0);
    EXPECT_FALSE(backwards.isPaused());
    // A span that seems to start in the future has run nothing.
    EXPECT_EQ(RunningSpan {.start = at(10, 0)}.elapsed(at(9, 0)), 0);
}

TEST(PomodoroRunTest, RemainingEndsAndOver)
{
    const PomodoroPlan plan;
    // No span means not started: the whole length remains, there is no end, and no later time
    // makes the run over.
    const PomodoroRun waiting {.completedWork = 1};
    EXPECT_EQ(waiting.remaining(at(9, 0), plan), 1500);
    EXPECT_EQ(waiting.endsAt(plan), std::nullopt);
    EXPECT_FALSE(waiting.isOver(at(23, 0), plan));

    const PomodoroRun running = PomodoroRun::started(at(9, 0));
    EXPECT_EQ(running.remaining(at(9, 10), plan), 900);
    // Five minutes past the end, the remainder stops at zero and does not go negative.
    EXPECT_EQ(running.remaining(at(9, 30), plan), 0);
    EXPECT_FALSE(running.isOver(at(9, 24, 59), plan));
    // The end itself already counts as over, matching the moment at which the remainder reaches
    // zero.
    EXPECT_TRUE(running.isOver(at(9, 25), plan));
    // A plan change moves the end at once.
    EXPECT_EQ(running.endsAt(PomodoroPlan::minutes(30, 5, 15, 4)), at(9, 30));
}

TEST(PomodoroRunTest, AdvancingCountsWorkAndBreaksWait)
{
    const PomodoroPlan plan;
    // Three blocks are done and the fourth is running; finishing it makes the count 4, which calls
    // for the long break.
    const PomodoroRun fourth {.completedWork = 3, .span = RunningSpan {.start = at(9, 0)}};
    // Advanced at 09:20, before the block's end at 09:25: the break starts at the time passed in,
    // not at the planned end.
    const PomodoroRun onLong = fourth.advanced(at(9, 20), plan);
    EXPECT_EQ(onLong, (PomodoroRun {PomodoroPhase::longBreak, 4, RunningSpan {.start = at(9, 20)}}));
    // Leaving a break does not raise the count, and the next work phase has no span until someone
    // starts it.
    EXPECT_EQ(onLong.advanced(at(9, 30), plan), (PomodoroRun {PomodoroPhase::work, 4, std::nullopt}));
    // Work advances the same way from a waiting run (the timer itself never does that).
    EXPECT_EQ(PomodoroRun {}.advanced(at(9, 0), plan).completedWork, 1);
}

TEST(PomodoroRunTest, CatchingUpLandsWhereTheRunWouldBe)
{
    const PomodoroPlan plan;
    const PomodoroRun block = PomodoroRun::started(at(9, 0));
    struct Row
    {
        const char *what;
        PomodoroRun run;
        QDateTime t;
        PomodoroRun expected;
    };
    // Changes a copy; the other rows still need the unpaused block.
    PomodoroRun paused = block;
    paused.span->pause(at(9, 5));
    // A phase that is caught up starts where the one before it ended, not at the time of the call.
    // At 09:27 the break has therefore run since 09:25. At 09:55 the break too has ended, at
    // 09:30, and the run stops at waiting work without counting another block.
    const Row rows[] = {
        {"before the end", block, at(9, 24), block},
        {"exactly at the end", block, at(9, 25),
            {PomodoroPhase::shortBreak, 1, RunningSpan {.start = at(9, 25)}}},
        {"two minutes into the break", block, at(9, 27),
            {PomodoroPhase::shortBreak, 1, RunningSpan {.start = at(9, 25)}}},
        {"thirty minutes after the block", block, at(9, 55), {PomodoroPhase::work, 1, std::nullopt}},
        {"paused", paused, at(12, 0), paused},
        {"waiting", PomodoroRun {.completedWork = 2}, at(12, 0), PomodoroRun {.completedWork = 2}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.run.caughtUp(row.t, plan), row.expected);
    }
    // The break has used two of its five minutes, so 180 s remain.
    EXPECT_EQ(block.caughtUp(at(9, 27), plan).remaining(at(9, 27), plan), 180);
}

TEST(PomodoroRunTest, BlockNumbers)
{
    const PomodoroPlan plan;
    struct Row
    {
        PomodoroPhase phase;
        qint64 completed;
        qint64 block;
    };
    // Work shows the block under way, a break the one just finished. With four to a cycle, 4 done
    // gives block 1 for work but block 4 for the break after it; 6 done gives block 2 for a break.
    for (const Row row : {Row {PomodoroPhase::work, 0, 1}, Row {PomodoroPhase::shortBreak, 1, 1},
             Row {PomodoroPhase::work, 3, 4}, Row {PomodoroPhase::longBreak, 4, 4},
             Row {PomodoroPhase::work, 4, 1}, Row {PomodoroPhase::shortBreak, 6, 2}}) {
        SCOPED_TRACE(row.completed);
        EXPECT_EQ(
            (PomodoroRun {.phase = row.phase, .completedWork = row.completed}).blockNumber(plan), row.block);
    }
}

TEST(StopwatchTest, LapsAreCumulativeAndKeepTheNewestFifty)
{
    Stopwatch watch = Stopwatch::started(at(9, 0));
    watch.lap(at(9, 0, 10));
    watch.lap(at(9, 0, 25));
    watch.span.pause(at(9, 0, 45));
    watch.lap(at(9, 5)); // paused: the time at the pause
    // Laps hold the total time run at each press, so the one at 09:05 is 45 s and not 300.
    EXPECT_EQ(watch.laps, (QList<double> {10, 25, 45}));
    // Splits are differences of neighbouring laps, newest first: 45 - 25, 25 - 10, and the first
    // lap counted from zero.
    EXPECT_EQ(watch.splits(), (QList<double> {20, 15, 10}));
    EXPECT_TRUE(Stopwatch {}.splits().isEmpty());

    Stopwatch many = Stopwatch::started(at(9, 0));
    // One lap more than the limit: the lap at 1 s drops out and those from 2 to 51 stay.
    for (int second = 1; second <= 51; ++second)
        many.lap(at(9, 0, second));
    ASSERT_EQ(many.laps.size(), Stopwatch::kMaxLaps);
    EXPECT_EQ(many.laps.first(), 2);
    EXPECT_EQ(many.laps.last(), 51);
}

TEST(TimerClockFormatTest, Clocks)
{
    struct Row
    {
        double seconds;
        bool countdown;
        const char *text;
    };
    // A countdown rounds up and a count upwards rounds down, so 59.2 s reads 1:00 or 0:59.
    // Rounding comes before the split into hours: 3599.5 becomes 3600 and shows 1:00:00. Negative
    // and not-a-number input show zero, and hours go on past 24.
    const Row rows[] = {
        {59.2, true, "1:00"},
        {59.2, false, "0:59"},
        {-3, true, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), false, "0:00"},
        {1500, true, "25:00"},
        {245, false, "4:05"},
        {3599.5, true, "1:00:00"},
        {3600, false, "1:00:00"},
        {7509, false, "2:05:09"},
        {86399, false, "23:59:59"},
        {360000, false, "100:00:00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(TimerClockFormat::string(row.seconds, row.countdown), QLatin1String(row.text));
    }
}

TEST(TimerClockFormatTest, StopwatchAndSpokenLengths)
{
    struct Row
    {
        double seconds;
        const char *text;
    };
    // Hundredths are cut, not rounded, so 3599.999 does not jump to the hour. That is also why
    // 0.29 gives 28: as a double, 0.29 times 100 comes out just below 29.
    for (const Row &row : {Row {0, "0:00.00"}, Row {-1, "0:00.00"}, Row {0.29, "0:00.28"},
             Row {65.3, "1:05.30"}, Row {3599.999, "59:59.99"}, Row {3600, "1:00:00.00"}}) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(TimerClockFormat::stopwatch(row.seconds), QLatin1String(row.text));
    }
    // Rounded to whole minutes before hours are split off: 3570 s is 59.5 minutes, which becomes
    // 60 and reads 1 h, not 60 min. Halves go up here, so 30 s is already 1 min, and a part that
    // is zero is left out.
    for (const Row &row : {Row {300, "5 min"}, Row {3600, "1 h"}, Row {5400, "1 h 30 min"}, Row {3570, "1 h"},
             Row {29, "0 min"}, Row {30, "1 min"}, Row {90, "2 min"}, Row {7500, "2 h 5 min"},
             Row {-120, "-2 min"}}) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(TimerClockFormat::duration(row.seconds), QLatin1String(row.text));
    }
}

TEST(FocusTimerStateTest, RoundTripsAndFailsAsAWhole)
{
    // Paused and with fractions, so that the optional pause time and part seconds go through the
    // encoding as well.
    RunningSpan paused {.start = at(9, 0), .pausedAt = at(9, 10), .pausedTotal = 12.5};
    const FocusTimerState both {
        PomodoroRun {PomodoroPhase::longBreak, 4, paused},
        Stopwatch {RunningSpan {.start = at(9, 0, 1)}, {1.25, 3}},
    };
    EXPECT_EQ(FocusTimerState::decoded(both.encoded()), both);
    const FocusTimerState waiting {PomodoroRun {.completedWork = 2}, std::nullopt};
    EXPECT_EQ(FocusTimerState::decoded(waiting.encoded()), waiting);
    // Unset parts are left out of the JSON altogether. They may not be written as null, because
    // decoding rejects that.
    EXPECT_FALSE(waiting.encoded().contains("span"));
    EXPECT_FALSE(waiting.encoded().contains("null"));

    // 2025-01-06 09:00:00 UTC is 757846800 s after the reference date.
    EXPECT_EQ(FocusTimerState::decoded(R"({"pomodoro":{"phase":"work","completedWork":0,"future":1,
        "span":{"start":757846800.5,"pausedTotal":0}}})"),
        (FocusTimerState {PomodoroRun {.span = RunningSpan {.start = at(9, 0).addMSecs(500)}}}));
    // An empty object is a valid state with neither timer, unlike the damaged texts below, which
    // give no state at all.
    EXPECT_EQ(FocusTimerState::decoded("{}"), FocusTimerState {});

    // One bad value discards everything, with no partial result. Required keys may not be missing,
    // numbers may not be strings, and the block count must be whole. pausedAt may be absent, yet
    // null is an error.
    for (const char *damaged : {
             R"({"pomodoro":{"phase":"coffee","completedWork":0}})",
             R"({"pomodoro":{"completedWork":0}})",
             R"({"pomodoro":{"phase":"work","completedWork":"1"}})",
             R"({"pomodoro":{"phase":"work","completedWork":1.5}})",
             R"({"pomodoro":{"phase":"work","completedWork":0,"span":{"start":1}}})",
             R"({"stopwatch":{"span":{"start":1,"pausedTotal":0}}})",
             R"({"stopwatch":{"span":{"start":1,"pausedTotal":0},"laps":["1"]}})",
             R"({"stopwatch":{"span":{"start":1,"pausedTotal":0,"pausedAt":null},"laps":[]}})",
             R"({"pomodoro":null})",
             "[]",
             "{",
         }) {
        SCOPED_TRACE(damaged);
        EXPECT_EQ(FocusTimerState::decoded(damaged), std::nullopt);
    }
}

TEST(TimerCardTest, BlockDoneAndBreakOver)
{
    const PomodoroPlan plan = PomodoroPlan::minutes(25, 5, 15, 4);
    // Two blocks are done and the third is running; advancing makes the count 3, the number in the
    // title below.
    const PomodoroRun third {.completedWork = 2, .span = RunningSpan {.start = at(9, 0)}};
    const PomodoroRun onBreak = third.advanced(at(9, 25), plan);
    // make takes the phase that ended and the run as it stands after advancing. The run has to be
    // advanced first, or both the block number and the break named would be wrong.
    const ActivityItem done = TimerCard::make(PomodoroPhase::work, onBreak, plan);
    EXPECT_EQ(done.title, QLatin1String("Block 3 done"));
    EXPECT_EQ(done.message, QLatin1String("Short break, 5 min, starting now."));
    EXPECT_EQ(done.symbol, QLatin1String("cup.and.saucer.fill"));
    EXPECT_EQ(done.duration, 10);
    EXPECT_FALSE(done.persistent);
    EXPECT_EQ(
        done.timerActions, (QList<TimerCardAction> {TimerCardAction::skipBreak, TimerCardAction::stop}));
    EXPECT_EQ(
        TimerCard::logLine(PomodoroPhase::work, onBreak), QLatin1String("timer: work ended, now shortBreak"));

    // The fourth block completes the cycle, so the message names the long break and its length.
    const PomodoroRun onLong =
        PomodoroRun {.completedWork = 3, .span = RunningSpan {.start = at(9, 0)}}.advanced(at(9, 25), plan);
    EXPECT_EQ(TimerCard::make(PomodoroPhase::work, onLong, plan).message,
        QLatin1String("Long break, 15 min, starting now."));

    // The break leaves the count at 3, so the block that waits is number 4 of 4.
    const PomodoroRun waiting = onBreak.advanced(at(9, 30), plan);
    const ActivityItem over = TimerCard::make(PomodoroPhase::shortBreak, waiting, plan);
    EXPECT_EQ(over.title, QLatin1String("Break's over"));
    EXPECT_EQ(over.message, QLatin1String("Block 4 of 4 is ready when you are."));
    EXPECT_EQ(over.symbol, QLatin1String("brevane.tomato"));
    EXPECT_TRUE(over.persistent);
    EXPECT_EQ(over.holdPolicy, HoldPolicy::urgentAutomation);
    EXPECT_EQ(over.sound, CardSound::timer);
    EXPECT_EQ(
        over.timerActions, (QList<TimerCardAction> {TimerCardAction::startWork, TimerCardAction::stop}));
    // Each call makes a new id, even from the same input, so cards cannot be matched by comparing
    // two calls.
    EXPECT_NE(over.id, TimerCard::make(PomodoroPhase::shortBreak, waiting, plan).id);
    EXPECT_EQ(TimerCard::logLine(PomodoroPhase::shortBreak, waiting),
        QLatin1String("timer: shortBreak ended, now waiting for work"));
}

} // namespace
} // namespace brevane
