/*
 * Measures the pill from the kinds it shows. groups() divides them into parts for each wing,
 * sideWidth() adds up parts and gaps through groupWidth() and partWidth(), and geometry() combines
 * both sides with the icon size. The wider side sets the width of both wings, which keeps the
 * centre gap in the middle of the frame.
 */
#include "core/surface/live_activity_pill_layout.h"

#include "core/surface/live_activity_layout.h"

#include <algorithm>
#include <cmath>

namespace brevane::LiveActivityPillLayout {

namespace {

QList<Group> pairedGroups(const QList<LiveActivityKind> &wingKinds)
{
    QList<Group> out;
    out.reserve(wingKinds.size());
    for (LiveActivityKind kind : wingKinds)
        out.append(Group {{Part::Role::lead, kind}, {Part::Role::trail, kind}});
    return out;
}

double trailWidth(LiveActivityKind kind)
{
    switch (kind) {
    case LiveActivityKind::vipWaiting:
        return 24;
    case LiveActivityKind::meetingSoon:
        return 42;
    case LiveActivityKind::timer:
        return 48;
    case LiveActivityKind::music:
        return 18;
    }
    return 0;
}

} // namespace

Groups groups(const QList<LiveActivityKind> &kinds)
{
    // Tested first because wing() would put both music parts in the leading wing and leave the
    // trailing one empty.
    if (LiveActivityLayout::isSplit(kinds)) {
        return {{Group {{Part::Role::lead, LiveActivityKind::music}}},
            {Group {{Part::Role::trail, LiveActivityKind::music}}}};
    }
    return {pairedGroups(LiveActivityLayout::wing(LiveActivitySide::leading, kinds)),
        pairedGroups(LiveActivityLayout::wing(LiveActivitySide::trailing, kinds))};
}

double iconSize(double height)
{
    // NaN compares false with everything, so it would pass through std::max and std::min and spoil
    // the widths built on it.
    if (std::isnan(height))
        return 16;
    return std::min(std::max(height - 8, 16.0), 24.0);
}

double partWidth(const Part &part, double icon)
{
    return part.role == Part::Role::lead ? icon : trailWidth(part.kind);
}

double groupWidth(const Group &group, double icon)
{
    if (group.isEmpty())
        return 0;
    // One gap fewer than parts; without the return above, an empty group would measure -6.
    double width = partSpacing * static_cast<double>(group.size() - 1);
    for (const Part &part : group)
        width += partWidth(part, icon);
    return width;
}

double sideWidth(const QList<Group> &side, double icon)
{
    if (side.isEmpty())
        return 0;
    double width = groupSpacing * static_cast<double>(side.size() - 1);
    for (const Group &group : side)
        width += groupWidth(group, icon);
    return width;
}

Geometry geometry(const QList<LiveActivityKind> &kinds, double height, double centerGap)
{
    const double gap = std::isfinite(centerGap) ? centerGap : 0;
    const Groups parts = groups(kinds);
    Geometry out;
    out.iconSize = iconSize(height);
    out.wingWidth = std::max(sideWidth(parts.leading, out.iconSize), sideWidth(parts.trailing, out.iconSize));
    // For vipWaiting and timer at height 32 with a gap of 200, the icon is 24 and the wing (24 + 6
    // + 24) + 12 + (24 + 6 + 48) = 144. The half is then 162, the frame 524, the shape 362 and the
    // reported width 262.
    const double halfWithoutGap = out.wingWidth + wingPadding;
    out.frameWidth = 2 * halfWithoutGap + gap;
    out.shapeWidth = parts.trailing.isEmpty() ? halfWithoutGap + gap : 2 * halfWithoutGap + gap;
    out.reportedWidth = halfWithoutGap + gap / 2;
    return out;
}

} // namespace brevane::LiveActivityPillLayout
