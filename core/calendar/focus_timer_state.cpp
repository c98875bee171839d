/*
 * Converts the focus timer's state to compact JSON and back. Decoding is layered: decoded() hands
 * each part to runFrom() or stopwatchFrom(), both build on spanFrom(), and the small readers at
 * the bottom check single values. Each layer answers nullopt for bad input and its caller passes
 * that on, so one bad nested value rejects the whole document. The keys are spelled out separately
 * in the writing and the reading code and must be changed together.
 */
#include "core/calendar/focus_timer_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace brevane {

namespace {

using namespace Qt::StringLiterals;

const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

QJsonValue dateValue(const QDateTime &date)
{
    return RunningSpan::secondsFrom(kReferenceDate, date);
}

// A missing key reads as an undefined value, which is not a double, so absence and a wrong kind
// both end in nullopt.
std::optional<double> number(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> integer(const QJsonObject &object, QLatin1StringView key)
{
    const std::optional<double> value = number(object, key);
    // JSON numbers are read as doubles, so whole numbers need checking: 2.5 is refused. The bound
    // lies just below 2^53 (about 9.007e15), up to which a double holds every integer exactly, and
    // it keeps the cast below within range.
    if (!value || *value != std::trunc(*value) || std::abs(*value) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(*value);
}

std::optional<QDateTime> date(const QJsonObject &object, QLatin1StringView key)
{
    const std::optional<double> seconds = number(object, key);
    // 1.0e11 seconds is roughly 3,170 years either side of the reference date. In milliseconds
    // that is 1.0e14, far inside the qint64 that movedBy() rounds into.
    if (!seconds || std::abs(*seconds) > 1.0e11)
        return std::nullopt;
    // Rounding to the nearest millisecond restores the moment that dateValue() wrote, although its
    // fraction went through a double. The result is in UTC whatever zone the saved date had.
    return RunningSpan::movedBy(kReferenceDate, *seconds);
}

QJsonObject spanObject(const RunningSpan &span)
{
    QJsonObject object {{"start"_L1, dateValue(span.start)}, {"pausedTotal"_L1, span.pausedTotal}};
    if (span.pausedAt)
        object.insert("pausedAt"_L1, dateValue(*span.pausedAt));
    return object;
}

std::optional<RunningSpan> spanFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QDateTime> start = date(object, "start"_L1);
    const std::optional<double> pausedTotal = number(object, "pausedTotal"_L1);
    if (!start || !pausedTotal)
        return std::nullopt;
    RunningSpan span {.start = *start, .pausedTotal = *pausedTotal};
    // Absence means the span is running. A key that is present but unreadable, null included, must
    // fail instead, or a paused timer would come back as a running one.
    if (object.contains("pausedAt"_L1)) {
        span.pausedAt = date(object, "pausedAt"_L1);
        if (!span.pausedAt)
            return std::nullopt;
    }
    return span;
}

std::optional<PomodoroRun> runFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue phaseValue = object.value("phase"_L1);
    // The kind is checked first because toString() turns a non-string into an empty string rather
    // than reporting it.
    const std::optional<PomodoroPhase> phase =
        phaseValue.isString() ? pomodoroPhaseFromRawValue(phaseValue.toString()) : std::nullopt;
    const std::optional<qint64> completed = integer(object, "completedWork"_L1);
    if (!phase || !completed)
        return std::nullopt;
    PomodoroRun run {.phase = *phase, .completedWork = *completed};
    // As with pausedAt, only a missing key is a valid "none": it stands for a run that waits for
    // its next block.
    if (object.contains("span"_L1)) {
        run.span = spanFrom(object.value("span"_L1));
        if (!run.span)
            return std::nullopt;
    }
    return run;
}

std::optional<Stopwatch> stopwatchFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Unlike in a run, the span is required here: a missing one reaches spanFrom() as an undefined
    // value and fails.
    const std::optional<RunningSpan> span = spanFrom(object.value("span"_L1));
    const QJsonValue lapsValue = object.value("laps"_L1);
    if (!span || !lapsValue.isArray())
        return std::nullopt;
    Stopwatch stopwatch {*span};
    for (const QJsonValue &lap : lapsValue.toArray()) {
        if (!lap.isDouble())
            return std::nullopt;
        stopwatch.laps.append(lap.toDouble());
    }
    return stopwatch;
}

} // namespace

QByteArray FocusTimerState::encoded() const
{
    QJsonObject document;
    // A part that is not set writes no key at all. Writing null instead would make decoded()
    // refuse the document.
    if (pomodoro) {
        QJsonObject run {
            {"phase"_L1, rawValue(pomodoro->phase)},
            {"completedWork"_L1, static_cast<double>(pomodoro->completedWork)},
        };
        if (pomodoro->span)
            run.insert("span"_L1, spanObject(*pomodoro->span));
        document.insert("pomodoro"_L1, run);
    }
    if (stopwatch) {
        QJsonArray laps;
        for (double lap : stopwatch->laps)
            laps.append(lap);
        document.insert(
            "stopwatch"_L1, QJsonObject {{"span"_L1, spanObject(stopwatch->span)}, {"laps"_L1, laps}});
    }
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<FocusTimerState> FocusTimerState::decoded(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An empty object passes and yields a state with neither timer, whereas empty input is a parse
    // error and yields nullopt.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    FocusTimerState state;
    if (object.contains("pomodoro"_L1)) {
        state.pomodoro = runFrom(object.value("pomodoro"_L1));
        if (!state.pomodoro)
            return std::nullopt;
    }
    if (object.contains("stopwatch"_L1)) {
        state.stopwatch = stopwatchFrom(object.value("stopwatch"_L1));
        if (!state.stopwatch)
            return std::nullopt;
    }
    return state;
}

} // namespace brevane
