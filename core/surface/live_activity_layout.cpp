/*
 * Decides which wing a kind sits in and how far from the notch. ranked() first drops repeats and
 * sorts, placements() then gives each remaining kind a side and a depth, and wing() picks out one
 * side and puts it in left-to-right order. The order of the input list does not matter.
 */
#include "core/surface/live_activity_layout.h"

#include <algorithm>

namespace brevane::LiveActivityLayout {

QList<LiveActivityKind> ranked(const QList<LiveActivityKind> &kinds)
{
    QList<LiveActivityKind> out;
    for (LiveActivityKind kind : kAllLiveActivityKinds) {
        if (kinds.contains(kind))
            out.append(kind);
    }
    return out;
}

QList<Placement> placements(const QList<LiveActivityKind> &kinds)
{
    const QList<LiveActivityKind> sorted = ranked(kinds);
    QList<Placement> out;
    out.reserve(sorted.size());
    const bool stacked = leftOnly(kinds);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const int index = static_cast<int>(i);
        if (stacked) {
            out.append({sorted[i], LiveActivitySide::leading, index});
        } else {
            // Reached only when the list holds nothing but music, which ranked() cuts to one
            // entry: index 0, so leading at depth 0.
            const LiveActivitySide side =
                index % 2 == 0 ? LiveActivitySide::leading : LiveActivitySide::trailing;
            out.append({sorted[i], side, index / 2});
        }
    }
    return out;
}

QList<LiveActivityKind> wing(LiveActivitySide side, const QList<LiveActivityKind> &kinds)
{
    QList<Placement> inWing;
    for (const Placement &placement : placements(kinds)) {
        if (placement.side == side)
            inWing.append(placement);
    }
    std::stable_sort(inWing.begin(), inWing.end(),
        [](const Placement &a, const Placement &b) { return a.depth < b.depth; });
    QList<LiveActivityKind> out;
    out.reserve(inWing.size());
    for (const Placement &placement : inWing)
        out.append(placement.kind);
    // Depth grows away from the notch, which lies to the right of this wing: vipWaiting at 0 and
    // music at 1 become [music, vipWaiting].
    if (side == LiveActivitySide::leading)
        std::reverse(out.begin(), out.end());
    return out;
}

bool leftOnly(const QList<LiveActivityKind> &kinds)
{
    return std::any_of(
        kinds.begin(), kinds.end(), [](LiveActivityKind kind) { return kind != LiveActivityKind::music; });
}

bool widensHoverTarget(const QList<LiveActivityKind> &kinds)
{
    return leftOnly(kinds);
}

bool isSplit(const QList<LiveActivityKind> &kinds)
{
    // std::all_of is true for an empty list, hence the separate test for emptiness.
    return !kinds.isEmpty() && std::all_of(kinds.begin(), kinds.end(), [](LiveActivityKind kind) {
        return kind == LiveActivityKind::music;
    });
}

} // namespace brevane::LiveActivityLayout
