#pragma once

#include "core/calendar/pomodoro_plan.h"
#include "core/calendar/pomodoro_run.h"
#include "core/calendar/stopwatch.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ScheduledWork;
class Scheduler;
class SessionPower;
class SettingsModel;
class UserDefaults;
class WallClockTimer;

// The focus timer: at most one Pomodoro run and one stopwatch, kept across
// relaunches in the user defaults ("focusTimerMode", "focusTimerState").
//
// A phase end is one one-shot deadline on the wall clock, replaced by every
// change: nothing runs while a phase runs, time asleep counts, and a wake
// (or a change of the phase lengths) re-checks the run at once. Phases that
// ended while the application was not running are caught up silently.
//
// Made on first use by the calendar feature; main thread only. Built without
// its services (as the surface's tests do) it only shows what it is given:
// its operations do nothing and nothing is saved.
class FocusTimerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one focus timer")
    // For QML: null, or a map with "phase" (raw value), "label", "isBreak",
    // "isWaiting", "completedWork", "blockNumber" and "span" (null, or
    // "start", "pausedAt", "pausedTotal").
    Q_PROPERTY(QVariant pomodoro READ pomodoroValue NOTIFY pomodoroChanged FINAL)
    // For QML: null, or a map with "span", "isPaused", "lapCount" and
    // "splits" (lap lengths in seconds, newest first).
    Q_PROPERTY(QVariant stopwatch READ stopwatchValue NOTIFY stopwatchChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
    // "pomodoro" or "stopwatch": which timer the tile offers when nothing runs.
    Q_PROPERTY(QString mode READ modeValue WRITE setModeValue NOTIFY modeChanged FINAL)
    Q_PROPERTY(bool isActive READ isActive NOTIFY timerStateChanged FINAL)
    Q_PROPERTY(bool isTicking READ isTicking NOTIFY timerStateChanged FINAL)
    Q_PROPERTY(QDateTime timelineAnchor READ timelineAnchor NOTIFY timerStateChanged FINAL)
    // For QML: "work", "shortBreak", "longBreak" (seconds) and "longEvery".
    Q_PROPERTY(QVariantMap plan READ planValue NOTIFY planChanged FINAL)

public:
    enum class Mode { pomodoro, stopwatch };

    using PhaseEnded =
        std::function<void(PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan)>;

    // Shows only what it is given (see above).
    explicit FocusTimerModel(QObject *parent = nullptr);
    // Restores the mode and the saved state, catching the run up to now.
    // Without `wallClock` phase ends wait on `scheduler` (a delay, so time
    // asleep does not count); without `power` a wake is not noticed.
    FocusTimerModel(SettingsModel &settings, UserDefaults &defaults, Scheduler &scheduler,
        WallClockTimer *wallClock, SessionPower *power, QObject *parent = nullptr);
    ~FocusTimerModel() override;
    Q_DISABLE_COPY_MOVE(FocusTimerModel)

    // Called after the phase-end handler advanced the run (not for starts,
    // skips, stops or the catching up at start-up), with the last phase that
    // ended, the run as it now stands and the plan used.
    PhaseEnded onPhaseEnded;

    // None when no Pomodoro run exists.
    [[nodiscard]] const std::optional<PomodoroRun> &pomodoro() const { return m_pomodoro; }
    void setPomodoro(const std::optional<PomodoroRun> &run);
    // None when no stopwatch exists; a paused stopwatch still exists.
    [[nodiscard]] const std::optional<Stopwatch> &stopwatch() const { return m_stopwatch; }
    void setStopwatch(const std::optional<Stopwatch> &stopwatch);

    [[nodiscard]] Mode mode() const { return m_mode; }
    // Every assignment is saved, a repeated one too.
    void setMode(Mode mode);

    // The settings' three lengths in whole minutes, held within 1 to 120, a
    // long break every 4 blocks; the classic plan without settings.
    [[nodiscard]] PomodoroPlan plan() const;
    // A run that does not wait, or any stopwatch.
    [[nodiscard]] bool isActive() const;
    // The run's span when it has one, else the stopwatch's: running.
    [[nodiscard]] bool isTicking() const;
    // The run's span when it has one, else the stopwatch's: paused.
    [[nodiscard]] bool isPaused() const;
    // Start plus paused time of that span (whole seconds of running time
    // fall on it); now with neither.
    [[nodiscard]] QDateTime timelineAnchor() const;

    // The clock text at `date`: a run counts down, a stopwatch up (with
    // hundredths when `precise`); with neither, the current mode's start.
    [[nodiscard]] Q_INVOKABLE QString readout(const QDateTime &date, bool precise) const;

    // The timer's clock (the scheduler's), which the views redraw by.
    [[nodiscard]] Q_INVOKABLE QDateTime currentMoment() const { return now(); }

    Q_INVOKABLE void startPomodoro();
    // Starts the waiting block now, or a new run when there is none or the
    // current one is running or paused.
    Q_INVOKABLE void startWork();
    // Starts work when the run waits, otherwise ends the current phase now,
    // without the phase-end callback.
    Q_INVOKABLE void skip();
    Q_INVOKABLE void startStopwatch();
    Q_INVOKABLE void lap();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    // Ends the run and the stopwatch and forgets their saved state; the mode stays.
    Q_INVOKABLE void stop();

    // The clock texts for the views: "25 min", and a lap's "1:05.30".
    [[nodiscard]] Q_INVOKABLE static QString durationText(double seconds);
    [[nodiscard]] Q_INVOKABLE static QString stopwatchText(double seconds);

    [[nodiscard]] QVariant pomodoroValue() const;
    [[nodiscard]] QVariant stopwatchValue() const;
    [[nodiscard]] QString modeValue() const;
    void setModeValue(const QString &mode);
    [[nodiscard]] QVariantMap planValue() const;

Q_SIGNALS:
    void pomodoroChanged();
    void stopwatchChanged();
    void isPausedChanged();
    void modeChanged();
    // The run or the stopwatch changed: isActive, isTicking, timelineAnchor.
    void timerStateChanged();
    void planChanged();

private:
    [[nodiscard]] QDateTime now() const;
    // Announces isPaused when it differs from `before`.
    void notePaused(bool before);
    // Writes the run and the stopwatch, or removes the key with neither.
    void persist();
    // Replaces the one scheduled phase end.
    void armBoundary();
    void persistAndArm();
    // The phase end: advances the run through every end that has passed.
    void phaseEnded();

    SettingsModel *m_settings = nullptr;
    UserDefaults *m_defaults = nullptr;
    Scheduler *m_scheduler = nullptr;
    WallClockTimer *m_wallClock = nullptr;
    std::optional<PomodoroRun> m_pomodoro;
    std::optional<Stopwatch> m_stopwatch;
    Mode m_mode = Mode::pomodoro;
    std::unique_ptr<ScheduledWork> m_boundary;
};

} // namespace brevane
