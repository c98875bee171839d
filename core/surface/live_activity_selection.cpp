/*
 * Picks the kinds that are both wanted in the settings and reported by their source, and words the
 * log line for them. It works on plain values alone, so equal inputs give equal lists.
 */
#include "core/surface/live_activity_selection.h"

#include "core/surface/live_activity_layout.h"

#include <QStringList>

namespace brevane::LiveActivitySelection {

QList<LiveActivityKind> activeKinds(const Inputs &inputs)
{
    QList<LiveActivityKind> kinds;
    if (inputs.wantVIP && inputs.vipCount > 0)
        kinds.append(LiveActivityKind::vipWaiting);
    if (inputs.wantMeeting && inputs.meetingSoon)
        kinds.append(LiveActivityKind::meetingSoon);
    if (inputs.wantTimer && inputs.timerActive)
        kinds.append(LiveActivityKind::timer);
    if (inputs.wantMusic && inputs.musicShowing)
        kinds.append(LiveActivityKind::music);
    // The tests above already append in priority order without repeats; ranked() keeps that
    // promise even if they are reordered.
    return LiveActivityLayout::ranked(kinds);
}

bool timerActive(bool pomodoroExists, bool pomodoroWaiting, bool stopwatchExists)
{
    // A stopwatch makes this true even while a Pomodoro run waits.
    return (pomodoroExists && !pomodoroWaiting) || stopwatchExists;
}

QString logLine(const QList<LiveActivityKind> &kinds)
{
    QStringList names;
    names.reserve(kinds.size());
    for (LiveActivityKind kind : kinds)
        names.append(rawValue(kind));
    return QStringLiteral("Brevane live activities: [") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace brevane::LiveActivitySelection
