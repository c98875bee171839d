/*
 * Runs at most one Pomodoro run and one stopwatch and turns their state into texts and maps for
 * the views. An operation edits a copy, hands it to setPomodoro or setStopwatch, which emit
 * signals only on a difference, and then calls persistAndArm, because the setters neither save nor
 * schedule. That call stores both timers and replaces the single pending phase end. When the
 * deadline fires, phaseEnded advances the run and arms the next one, so the cycle continues until
 * the run waits, pauses or is stopped.
 */
#include "app/calendar/focus_timer_model.h"

#include "app/cards/settings_model.h"
#include "core/calendar/focus_timer_state.h"
#include "core/calendar/timer_clock_format.h"
#include "platform/clock/wall_clock_timer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/session/session_power.h"

#include <QVariantList>
#include <QVariantMap>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Renaming either key orphans what was saved under it: the mode falls back to pomodoro and a
// running timer is not restored.
const QString kModeKey = u"focusTimerMode"_s;
const QString kStateKey = u"focusTimerState"_s;

// A missing span and a missing pause both become invalid variants, so a view can test for them
// without a separate flag.
QVariant spanValue(const std::optional<RunningSpan> &span)
{
    if (!span)
        return {};
    return QVariantMap {
        {u"start"_s, span->start},
        {u"pausedAt"_s, span->pausedAt ? QVariant(*span->pausedAt) : QVariant()},
        {u"pausedTotal"_s, span->pausedTotal},
    };
}

} // namespace

FocusTimerModel::FocusTimerModel(QObject *parent)
    : QObject(parent)
{ }

FocusTimerModel::FocusTimerModel(SettingsModel &settings, UserDefaults &defaults, Scheduler &scheduler,
    WallClockTimer *wallClock, SessionPower *power, QObject *parent)
    : QObject(parent)
    , m_settings(&settings)
    , m_defaults(&defaults)
    , m_scheduler(&scheduler)
    , m_wallClock(wallClock)
{
    // Any other stored text, or none at all, keeps the default pomodoro mode.
    if (defaults.stringValue(kModeKey) == u"stopwatch"_s)
        m_mode = Mode::stopwatch;
    if (const std::optional<QByteArray> data = defaults.data(kStateKey)) {
        // Data that does not decode is ignored, and the persistAndArm below then removes it, since
        // both timers are still empty.
        if (const std::optional<FocusTimerState> state = FocusTimerState::decoded(*data)) {
            // now() and plan() already work here because the initializer list has set the
            // scheduler and settings. Assigning the member directly keeps this catching up away
            // from onPhaseEnded.
            if (state->pomodoro)
                m_pomodoro = state->pomodoro->caughtUp(now(), plan());
            m_stopwatch = state->stopwatch;
        }
    }
    // A length changed in the settings moves the running phase's end at once
    // (or ends it); the change is taken on the next turn of the main queue.
    for (auto signal : {&SettingsModel::pomodoroWorkChanged, &SettingsModel::pomodoroShortBreakChanged,
             &SettingsModel::pomodoroLongBreakChanged}) {
        connect(&settings, signal, this, &FocusTimerModel::planChanged);
        // phaseEnded doubles as a re-check. With 12 minutes gone of a 25 minute block, a change to
        // 10 puts the end in the past and advances the run, while a change to 50 only re-arms the
        // deadline.
        connect(&settings, signal, this, &FocusTimerModel::phaseEnded, Qt::QueuedConnection);
    }
    if (power)
        connect(power, &SessionPower::woke, this, &FocusTimerModel::phaseEnded);
    persistAndArm();
}

FocusTimerModel::~FocusTimerModel() = default;

void FocusTimerModel::setPomodoro(const std::optional<PomodoroRun> &run)
{
    if (m_pomodoro == run)
        return;
    // isPaused looks at both timers, so its old value has to be read before the assignment;
    // notePaused then compares it with the new one.
    const bool before = isPaused();
    m_pomodoro = run;
    Q_EMIT pomodoroChanged();
    Q_EMIT timerStateChanged();
    notePaused(before);
}

void FocusTimerModel::setStopwatch(const std::optional<Stopwatch> &stopwatch)
{
    if (m_stopwatch == stopwatch)
        return;
    const bool before = isPaused();
    m_stopwatch = stopwatch;
    Q_EMIT stopwatchChanged();
    Q_EMIT timerStateChanged();
    notePaused(before);
}

void FocusTimerModel::setMode(Mode mode)
{
    // The write stays ahead of the equality check, or a first start in the default mode would
    // store nothing.
    if (m_defaults)
        m_defaults->setValue(kModeKey, mode == Mode::stopwatch ? u"stopwatch"_s : u"pomodoro"_s);
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

// Computed afresh on each call, so a changed setting counts immediately. Code that needs one
// consistent plan over several steps keeps a copy, as phaseEnded does.
PomodoroPlan FocusTimerModel::plan() const
{
    if (!m_settings)
        return PomodoroPlan::classic();
    return PomodoroPlan::minutes(
        m_settings->pomodoroWork(), m_settings->pomodoroShortBreak(), m_settings->pomodoroLongBreak(), 4);
}

bool FocusTimerModel::isActive() const
{
    if (m_pomodoro && !m_pomodoro->isWaiting())
        return true;
    return m_stopwatch.has_value();
}

// isTicking, isPaused and timelineAnchor pick their span in the same order and must stay in step.
// A run without a span falls through to the stopwatch. With no span at all both isTicking and
// isPaused are false, so neither is the negation of the other.
bool FocusTimerModel::isTicking() const
{
    if (m_pomodoro && m_pomodoro->span)
        return !m_pomodoro->span->isPaused();
    if (m_stopwatch)
        return !m_stopwatch->span.isPaused();
    return false;
}

bool FocusTimerModel::isPaused() const
{
    if (m_pomodoro && m_pomodoro->span)
        return m_pomodoro->span->isPaused();
    if (m_stopwatch)
        return m_stopwatch->span.isPaused();
    return false;
}

QDateTime FocusTimerModel::timelineAnchor() const
{
    const RunningSpan *span = nullptr;
    if (m_pomodoro && m_pomodoro->span)
        span = &*m_pomodoro->span;
    else if (m_stopwatch)
        span = &m_stopwatch->span;
    if (!span)
        return now();
    // A start at 10:00:00 with 90 seconds of pauses gives 10:01:30, so at 10:05:00 a view counting
    // from the anchor shows 3:30.
    return RunningSpan::movedBy(span->start, span->pausedTotal);
}

QString FocusTimerModel::readout(const QDateTime &date, bool precise) const
{
    // A run takes precedence over a stopwatch, and `precise` has no effect on it.
    if (m_pomodoro)
        return TimerClockFormat::string(m_pomodoro->remaining(date, plan()), true);
    if (m_stopwatch) {
        const double elapsed = m_stopwatch->elapsed(date);
        return precise ? TimerClockFormat::stopwatch(elapsed) : TimerClockFormat::string(elapsed, false);
    }
    if (m_mode == Mode::stopwatch)
        return precise ? TimerClockFormat::stopwatch(0) : TimerClockFormat::string(0, true);
    return TimerClockFormat::string(plan().work, true);
}

void FocusTimerModel::startPomodoro()
{
    if (!m_scheduler)
        return;
    // Each setter emits at once, so listeners can see the step where the stopwatch is already
    // gone. Saving waits until both timers have their new values.
    setStopwatch(std::nullopt);
    setPomodoro(PomodoroRun::started(now()));
    setMode(Mode::pomodoro);
    persistAndArm();
}

void FocusTimerModel::startWork()
{
    if (!m_scheduler)
        return;
    if (!m_pomodoro || !m_pomodoro->isWaiting()) {
        startPomodoro();
        return;
    }
    // Only the span is filled in; the waiting run keeps its phase and completed blocks. The edit
    // goes to a copy because setPomodoro compares against the stored run to decide whether to
    // emit.
    PomodoroRun run = *m_pomodoro;
    run.span = RunningSpan {.start = now()};
    setPomodoro(run);
    persistAndArm();
}

void FocusTimerModel::skip()
{
    if (!m_scheduler || !m_pomodoro)
        return;
    if (m_pomodoro->isWaiting()) {
        startWork();
        return;
    }
    // The next phase starts now, unlike in phaseEnded, where it starts at the moment the previous
    // one was due to end.
    setPomodoro(m_pomodoro->advanced(now(), plan()));
    persistAndArm();
}

void FocusTimerModel::startStopwatch()
{
    if (!m_scheduler)
        return;
    setPomodoro(std::nullopt);
    setStopwatch(Stopwatch::started(now()));
    setMode(Mode::stopwatch);
    persistAndArm();
}

void FocusTimerModel::lap()
{
    if (!m_scheduler || !m_stopwatch)
        return;
    Stopwatch stopwatch = *m_stopwatch;
    stopwatch.lap(now());
    setStopwatch(stopwatch);
    persistAndArm();
}

void FocusTimerModel::pause()
{
    if (!m_scheduler)
        return;
    // One moment serves both timers, so they pause at exactly the same time. A paused run has no
    // end, so persistAndArm then leaves no deadline pending.
    const QDateTime t = now();
    if (m_pomodoro && m_pomodoro->span) {
        PomodoroRun run = *m_pomodoro;
        run.span->pause(t);
        setPomodoro(run);
    }
    if (m_stopwatch) {
        Stopwatch stopwatch = *m_stopwatch;
        stopwatch.span.pause(t);
        setStopwatch(stopwatch);
    }
    persistAndArm();
}

void FocusTimerModel::resume()
{
    if (!m_scheduler)
        return;
    const QDateTime t = now();
    if (m_pomodoro && m_pomodoro->span) {
        PomodoroRun run = *m_pomodoro;
        run.span->resume(t);
        setPomodoro(run);
    }
    if (m_stopwatch) {
        Stopwatch stopwatch = *m_stopwatch;
        stopwatch.span.resume(t);
        setStopwatch(stopwatch);
    }
    // The end is asked for again after the resume, which puts a deadline back for a run that had
    // none while paused.
    persistAndArm();
}

void FocusTimerModel::stop()
{
    if (!m_scheduler)
        return;
    setPomodoro(std::nullopt);
    setStopwatch(std::nullopt);
    // With both timers empty this removes the saved state and drops the pending deadline.
    persistAndArm();
}

QString FocusTimerModel::durationText(double seconds)
{
    return TimerClockFormat::duration(seconds);
}

QString FocusTimerModel::stopwatchText(double seconds)
{
    return TimerClockFormat::stopwatch(seconds);
}

QDateTime FocusTimerModel::now() const
{
    return m_scheduler ? m_scheduler->now() : QDateTime::currentDateTimeUtc();
}

void FocusTimerModel::notePaused(bool before)
{
    if (isPaused() != before)
        Q_EMIT isPausedChanged();
}

void FocusTimerModel::persist()
{
    if (!m_defaults)
        return;
    if (!m_pomodoro && !m_stopwatch) {
        m_defaults->removeValue(kStateKey);
        return;
    }
    m_defaults->setValue(kStateKey, FocusTimerState {m_pomodoro, m_stopwatch}.encoded());
}

void FocusTimerModel::armBoundary()
{
    // Dropped first, so that the early returns below leave nothing scheduled.
    m_boundary.reset();
    if (!m_scheduler || !m_pomodoro)
        return;
    const std::optional<QDateTime> end = m_pomodoro->endsAt(plan());
    if (!end)
        return;
    // The work is owned by this model and cancelled with it.
    if (m_wallClock) {
        // An end that has already passed is raised to the present moment.
        m_boundary = m_wallClock->scheduleAt(std::max(*end, now()), [this] { phaseEnded(); });
    } else {
        // The scheduler takes a delay in seconds: an end 90500 ms ahead becomes 90.5.
        m_boundary = m_scheduler->schedule(
            static_cast<double>(now().msecsTo(*end)) / 1000.0, [this] { phaseEnded(); });
    }
}

void FocusTimerModel::persistAndArm()
{
    persist();
    armBoundary();
}

void FocusTimerModel::phaseEnded()
{
    if (!m_pomodoro) {
        armBoundary();
        return;
    }
    const PomodoroPlan current = plan();
    const std::optional<QDateTime> end = m_pomodoro->endsAt(current);
    if (!end || now() < *end) {
        // Paused, waiting, woken early, or a plan change made the phase longer.
        armBoundary();
        return;
    }
    PomodoroRun run = *m_pomodoro;
    PomodoroPhase ended = run.phase;
    // Each next phase starts when the previous one ended, not now: after a
    // sleep through a block and its break the run simply waits.
    for (int step = 0; step < 1000; ++step) {
        // With 25 and 5 minute phases, a block begun at 9:00 and checked at 9:40 ends at 9:25, its
        // break at 9:30, and the run then waits without an end, which leaves the loop. `ended` is
        // then the break. The step limit bounds the loop whatever the plan.
        const std::optional<QDateTime> next = run.endsAt(current);
        if (!next || now() < *next)
            break;
        ended = run.phase;
        run = run.advanced(*next, current);
    }
    setPomodoro(run);
    persistAndArm();
    // Called last, when the new run is published, saved and armed, so a callback may start or stop
    // timers itself. It receives the local copies, which such a change does not touch.
    if (onPhaseEnded)
        onPhaseEnded(ended, run, current);
}

QVariant FocusTimerModel::pomodoroValue() const
{
    if (!m_pomodoro)
        return {};
    return QVariantMap {
        {u"phase"_s, rawValue(m_pomodoro->phase)},
        {u"label"_s, label(m_pomodoro->phase)},
        {u"isBreak"_s, isBreak(m_pomodoro->phase)},
        {u"isWaiting"_s, m_pomodoro->isWaiting()},
        {u"completedWork"_s, m_pomodoro->completedWork},
        {u"blockNumber"_s, m_pomodoro->blockNumber(plan())},
        {u"span"_s, spanValue(m_pomodoro->span)},
    };
}

QVariant FocusTimerModel::stopwatchValue() const
{
    if (!m_stopwatch)
        return {};
    QVariantList splits;
    for (double split : m_stopwatch->splits())
        splits.append(split);
    return QVariantMap {
        {u"span"_s, spanValue(m_stopwatch->span)},
        {u"isPaused"_s, m_stopwatch->span.isPaused()},
        {u"lapCount"_s, m_stopwatch->laps.size()},
        {u"splits"_s, splits},
    };
}

QString FocusTimerModel::modeValue() const
{
    // These words must match those that setMode saves and the constructor reads.
    return m_mode == Mode::stopwatch ? u"stopwatch"_s : u"pomodoro"_s;
}

void FocusTimerModel::setModeValue(const QString &mode)
{
    // Any text other than "stopwatch" selects pomodoro.
    setMode(mode == u"stopwatch"_s ? Mode::stopwatch : Mode::pomodoro);
}

QVariantMap FocusTimerModel::planValue() const
{
    const PomodoroPlan current = plan();
    return {
        {u"work"_s, current.work},
        {u"shortBreak"_s, current.shortBreak},
        {u"longBreak"_s, current.longBreak},
        {u"longEvery"_s, current.longEvery},
    };
}

} // namespace brevane
