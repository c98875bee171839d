#pragma once

#include "core/surface/live_activity_kind.h"

#include <QList>
#include <QString>

#include <optional>

namespace brevane::LiveActivityTexts {

// What the wings' texts are made from, as the live-activity model and the
// focus timer hold them.
struct Values
{
    // The held VIP count.
    int vipCount = 0;
    // The latest held VIP's name; none without one.
    std::optional<QString> latestVIPName = std::nullopt;
    // The soon meeting's title; none without a meeting.
    std::optional<QString> meetingTitle = std::nullopt;
    // A stopwatch exists (it wins over a Pomodoro run).
    bool stopwatch = false;
    // The Pomodoro phase's label ("Work", "Short break", "Long break"); none without a run.
    std::optional<QString> phaseLabel = std::nullopt;
    // The focus timer's readout now, not precise.
    QString clock = {};
    // The focus timer is paused.
    bool paused = false;
    bool musicPlaying = false;

    bool operator==(const Values &) const = default;
};

// The held count beside the VIP picture: the number below 100, else "99+".
[[nodiscard]] QString heldCount(int vipCount);

// What a screen reader says for one kind.
[[nodiscard]] QString spokenText(LiveActivityKind kind, const Values &values);

// The pill's single accessibility label: the spoken text of each kind, in
// order, joined by ". ".
[[nodiscard]] QString accessibilityLabel(const QList<LiveActivityKind> &kinds, const Values &values);

} // namespace brevane::LiveActivityTexts
