#include "app/calendar/focus_timer_model.h"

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

} // namespace
} // namespace brevane
