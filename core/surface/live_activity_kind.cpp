/*
 * Converts a kind to its case name and back; the reverse lookup compares with the forward one, so
 * both directions agree on the spelling.
 */
#include "core/surface/live_activity_kind.h"

namespace brevane {

QString rawValue(LiveActivityKind kind)
{
    switch (kind) {
    case LiveActivityKind::vipWaiting:
        return QStringLiteral("vipWaiting");
    case LiveActivityKind::meetingSoon:
        return QStringLiteral("meetingSoon");
    case LiveActivityKind::timer:
        return QStringLiteral("timer");
    case LiveActivityKind::music:
        return QStringLiteral("music");
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return QStringLiteral("vipWaiting");
}

std::optional<LiveActivityKind> liveActivityKindFromRawValue(QStringView raw)
{
    for (LiveActivityKind kind : kAllLiveActivityKinds) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace brevane
