#pragma once

#include "core/surface/live_activity_kind.h"

#include <QList>

namespace brevane::LiveActivityPillLayout {

// One drawn piece of an activity: its picture (lead) or its number, text or
// animation (trail).
struct Part
{
    enum class Role {
        lead,
        trail,
    };

    Role role = Role::lead;
    LiveActivityKind kind = LiveActivityKind::vipWaiting;

    bool operator==(const Part &) const = default;
};

// The parts of one kind, side by side: [lead, trail], or a single part when
// music is split over both wings.
using Group = QList<Part>;

// The groups of each wing, left to right.
struct Groups
{
    QList<Group> leading = {};
    QList<Group> trailing = {};

    bool operator==(const Groups &) const = default;
};

// Gaps inside a group, between groups, and the wing's padding (10 outside + 8 by the notch).
inline constexpr double partSpacing = 6;
inline constexpr double groupSpacing = 12;
inline constexpr double wingPadding = 18;

// Music alone spreads over both wings (picture left, equalizer right); any
// other set stacks by wing as LiveActivityLayout::wing() places it.
[[nodiscard]] Groups groups(const QList<LiveActivityKind> &kinds);

// The icon size s for a pill `height` tall: height − 8 held within 16…24. A
// height that is not a number gives 16.
[[nodiscard]] double iconSize(double height);

// A lead part is s wide; a trail part is 24 (VIP count), 42 (meeting
// countdown), 48 (timer clock) or 18 (equalizer).
[[nodiscard]] double partWidth(const Part &part, double icon);

// The parts' widths plus the gaps between them; 0 for an empty group.
[[nodiscard]] double groupWidth(const Group &group, double icon);

// The groups' widths plus the gaps between them; 0 for a side without groups.
[[nodiscard]] double sideWidth(const QList<Group> &side, double icon);

// The measures of the whole pill.
struct Geometry
{
    double iconSize = 0;
    // W: the wider of the two sides.
    double wingWidth = 0;
    // 2 × (W + 18) + centre gap.
    double frameWidth = 0;
    // The black strip: the full frame when the trailing side shows something,
    // else from the left edge to the right of the centre gap.
    double shapeWidth = 0;
    // From the pill's centre line to its outer edge: W + 18 + centre gap / 2.
    // This is what the layout model keeps as its resting width.
    double reportedWidth = 0;

    bool operator==(const Geometry &) const = default;
};

// The pill's measures for `kinds` at `height`, around a `centerGap`-wide
// middle. A centre gap that is not finite counts as 0.
[[nodiscard]] Geometry geometry(const QList<LiveActivityKind> &kinds, double height, double centerGap);

} // namespace brevane::LiveActivityPillLayout
