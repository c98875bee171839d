#pragma once

#include "core/surface/live_activity_kind.h"

#include <QList>
#include <QString>

namespace brevane::LiveActivitySelection {

// Everything the live-activity model follows, as plain values: the four
// live-activity settings and what each source currently says.
struct Inputs
{
    bool wantVIP = true;
    // The card model's held VIP count.
    int vipCount = 0;
    bool wantMeeting = true;
    // The calendar has a soon meeting.
    bool meetingSoon = false;
    bool wantTimer = true;
    // See timerActive().
    bool timerActive = false;
    bool wantMusic = true;
    // A music glance is under way.
    bool musicShowing = false;

    bool operator==(const Inputs &) const = default;
};

// The kinds to show, distinct and in priority order.
[[nodiscard]] QList<LiveActivityKind> activeKinds(const Inputs &inputs);

// A Pomodoro run counts unless it waits for the user to start the next work
// block; a stopwatch always counts. Paused ones still count.
[[nodiscard]] bool timerActive(bool pomodoroExists, bool pomodoroWaiting, bool stopwatchExists);

// "Brevane live activities: [vipWaiting, music]", the line written when the
// shown kinds change.
[[nodiscard]] QString logLine(const QList<LiveActivityKind> &kinds);

} // namespace brevane::LiveActivitySelection
