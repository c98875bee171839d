#pragma once

#include "core/calendar/pomodoro_run.h"
#include "core/calendar/stopwatch.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

// The focus timer: at most one Pomodoro run and one stopwatch. This much is
// what the notch surface reads of it and sends it: whether a run or a
// stopwatch exists and is paused, the clock readout, and the three commands
// behind a timer card's buttons. Running the cycle, saving it and the phase
// ends come with the timer itself; until then the run and the stopwatch are
// set from outside.
//
// Made on first use by the application shell; main thread only.
class FocusTimerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one focus timer")
    // For QML: null, or a map with "phase" (raw value), "isWaiting" and "span"
    // (null, or "start", "pausedAt", "pausedTotal").
    Q_PROPERTY(QVariant pomodoro READ pomodoroValue NOTIFY pomodoroChanged FINAL)
    // For QML: null, or a map with "span".
    Q_PROPERTY(QVariant stopwatch READ stopwatchValue NOTIFY stopwatchChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)

public:
    explicit FocusTimerModel(QObject *parent = nullptr);
    ~FocusTimerModel() override;
    Q_DISABLE_COPY_MOVE(FocusTimerModel)

    // None when no Pomodoro run exists.
    [[nodiscard]] const std::optional<PomodoroRun> &pomodoro() const { return m_pomodoro; }
    void setPomodoro(const std::optional<PomodoroRun> &run);
    // None when no stopwatch exists; a paused stopwatch still exists.
    [[nodiscard]] const std::optional<Stopwatch> &stopwatch() const { return m_stopwatch; }
    void setStopwatch(const std::optional<Stopwatch> &stopwatch);

    // The Pomodoro run's span is paused when the run has a span; otherwise the
    // stopwatch's span is paused; false with neither.
    [[nodiscard]] bool isPaused() const;

    // The clock text at `date`, counting a Pomodoro run down or a stopwatch up.
    // The clock formats and the plan come with the timer itself: empty until then.
    [[nodiscard]] Q_INVOKABLE QString readout(const QDateTime &date, bool precise) const;

    // Starts the waiting block now, or a new run when there is none or the
    // current one is running or paused. Does nothing until the timer itself comes.
    Q_INVOKABLE void startWork();
    // Starts work when the run waits, otherwise ends the current phase at once.
    // Does nothing until the timer itself comes.
    Q_INVOKABLE void skip();
    // Ends the run and the stopwatch and forgets their saved state. Does
    // nothing until the timer itself comes.
    Q_INVOKABLE void stop();

    [[nodiscard]] QVariant pomodoroValue() const;
    [[nodiscard]] QVariant stopwatchValue() const;

Q_SIGNALS:
    void pomodoroChanged();
    void stopwatchChanged();
    void isPausedChanged();

private:
    // Announces isPaused when it differs from `before`.
    void notePaused(bool before);

    std::optional<PomodoroRun> m_pomodoro;
    std::optional<Stopwatch> m_stopwatch;
};

} // namespace brevane
