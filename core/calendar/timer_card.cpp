/*
 * Words the end of a Pomodoro phase, once as a card and once as a log line. Both take the phase
 * that ended and the run as it stands afterwards, so the run must already have moved on.
 */
#include "core/calendar/timer_card.h"

#include "core/calendar/timer_clock_format.h"

namespace brevane::TimerCard {

ActivityItem make(PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan)
{
    const QString block = QString::number(run.blockNumber(plan));
    // A work phase that leaves the run waiting also lands here, so past this branch run.phase is
    // taken as the break now starting.
    if (isBreak(ended) || run.isWaiting()) {
        return ActivityItem {
            .title = QStringLiteral("Break's over"),
            .message = QStringLiteral("Block ") + block + QStringLiteral(" of ")
                + QString::number(plan.longEvery) + QStringLiteral(" is ready when you are."),
            .symbol = QStringLiteral("brevane.tomato"),
            .duration = 0,
            .persistent = true,
            .holdPolicy = HoldPolicy::urgentAutomation,
            .sound = CardSound::timer,
            .timerActions = {TimerCardAction::startWork, TimerCardAction::stop},
        };
    }
    return ActivityItem {
        .title = QStringLiteral("Block ") + block + QStringLiteral(" done"),
        .message = label(run.phase) + QStringLiteral(", ")
            + TimerClockFormat::duration(plan.duration(run.phase)) + QStringLiteral(", starting now."),
        .symbol = QStringLiteral("cup.and.saucer.fill"),
        .duration = 10,
        .persistent = false,
        .holdPolicy = HoldPolicy::urgentAutomation,
        .sound = CardSound::timer,
        .timerActions = {TimerCardAction::skipBreak, TimerCardAction::stop},
    };
}

QString logLine(PomodoroPhase ended, const PomodoroRun &run)
{
    // Waiting replaces the phase name, so the line tells a held run from a running one.
    return QStringLiteral("timer: ") + rawValue(ended) + QStringLiteral(" ended, now ")
        + (run.isWaiting() ? QStringLiteral("waiting for work") : rawValue(run.phase));
}

} // namespace brevane::TimerCard
