#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// What the wings beside the notch can show. The enumerator values are the
// priority ranks, so the built-in comparisons order kinds by priority:
// vipWaiting < meetingSoon < timer < music.
enum class LiveActivityKind {
    vipWaiting = 0,
    meetingSoon = 1,
    timer = 2,
    music = 3,
};

// Declaration order, which is also the priority order.
inline constexpr std::array<LiveActivityKind, 4> kAllLiveActivityKinds = {LiveActivityKind::vipWaiting,
    LiveActivityKind::meetingSoon, LiveActivityKind::timer, LiveActivityKind::music};

// 0 for the kind that sits closest to the notch, 3 for the one furthest out.
[[nodiscard]] constexpr int rank(LiveActivityKind kind)
{
    return static_cast<int>(kind);
}

// The case name: "vipWaiting", "meetingSoon", "timer", "music".
[[nodiscard]] QString rawValue(LiveActivityKind kind);
// Exactly one of the four case names, case-sensitive; anything else is no kind.
[[nodiscard]] std::optional<LiveActivityKind> liveActivityKindFromRawValue(QStringView raw);

[[nodiscard]] constexpr size_t qHash(LiveActivityKind kind, size_t seed = 0) noexcept
{
    return static_cast<size_t>(rank(kind)) ^ seed;
}

} // namespace brevane
