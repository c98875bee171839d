#pragma once

#include "core/surface/live_activity_kind.h"
#include "core/surface/live_activity_side.h"

#include <QList>

namespace brevane::LiveActivityLayout {

// Where one active kind sits: its wing, and how many slots out from the notch.
struct Placement
{
    LiveActivityKind kind = LiveActivityKind::vipWaiting;
    LiveActivitySide side = LiveActivitySide::leading;
    // 0 touches the notch; each step is one slot further out.
    int depth = 0;

    bool operator==(const Placement &) const = default;
};

// The distinct kinds, in priority order; repeats are dropped.
[[nodiscard]] QList<LiveActivityKind> ranked(const QList<LiveActivityKind> &kinds);

// One placement per distinct kind. With anything besides music, every kind
// stacks in the leading wing by rank; music alone sits leading at depth 0.
[[nodiscard]] QList<Placement> placements(const QList<LiveActivityKind> &kinds);

// The kinds in one wing, left to right, so the depth-0 kind is the one
// touching the notch (last in the leading wing, first in the trailing one).
[[nodiscard]] QList<LiveActivityKind> wing(LiveActivitySide side, const QList<LiveActivityKind> &kinds);

// True when some kind other than music is present: then every activity
// stacks in the leading wing.
[[nodiscard]] bool leftOnly(const QList<LiveActivityKind> &kinds);

// Whether the resting hover zone must reach over the leading wing; the same
// answer as leftOnly().
[[nodiscard]] bool widensHoverTarget(const QList<LiveActivityKind> &kinds);

// True when music is the only kind (repeats ignored): the pill then spreads
// it over both wings.
[[nodiscard]] bool isSplit(const QList<LiveActivityKind> &kinds);

} // namespace brevane::LiveActivityLayout
