#include "app/calendar/focus_timer_model.h"

#include <QVariantMap>

namespace brevane {

namespace {

QVariant spanValue(const std::optional<RunningSpan> &span)
{
    if (!span)
        return {};
    return QVariantMap {
        {QStringLiteral("start"), span->start},
        {QStringLiteral("pausedAt"), span->pausedAt ? QVariant(*span->pausedAt) : QVariant()},
        {QStringLiteral("pausedTotal"), span->pausedTotal},
    };
}

} // namespace

FocusTimerModel::FocusTimerModel(QObject *parent)
    : QObject(parent)
{ }

FocusTimerModel::~FocusTimerModel() = default;

void FocusTimerModel::setPomodoro(const std::optional<PomodoroRun> &run)
{
    if (m_pomodoro == run)
        return;
    const bool before = isPaused();
    m_pomodoro = run;
    Q_EMIT pomodoroChanged();
    notePaused(before);
}

void FocusTimerModel::setStopwatch(const std::optional<Stopwatch> &stopwatch)
{
    if (m_stopwatch == stopwatch)
        return;
    const bool before = isPaused();
    m_stopwatch = stopwatch;
    Q_EMIT stopwatchChanged();
    notePaused(before);
}

bool FocusTimerModel::isPaused() const
{
    if (m_pomodoro && m_pomodoro->span)
        return m_pomodoro->span->isPaused();
    if (m_stopwatch)
        return m_stopwatch->span.isPaused();
    return false;
}

QString FocusTimerModel::readout(const QDateTime &, bool) const
{
    return {};
}

void FocusTimerModel::startWork() { }

void FocusTimerModel::skip() { }

void FocusTimerModel::stop() { }

QVariant FocusTimerModel::pomodoroValue() const
{
    if (!m_pomodoro)
        return {};
    return QVariantMap {
        {QStringLiteral("phase"), rawValue(m_pomodoro->phase)},
        {QStringLiteral("isWaiting"), m_pomodoro->isWaiting()},
        {QStringLiteral("span"), spanValue(m_pomodoro->span)},
    };
}

QVariant FocusTimerModel::stopwatchValue() const
{
    if (!m_stopwatch)
        return {};
    return QVariantMap {{QStringLiteral("span"), spanValue(m_stopwatch->span)}};
}

void FocusTimerModel::notePaused(bool before)
{
    if (isPaused() != before)
        Q_EMIT isPausedChanged();
}

} // namespace brevane
