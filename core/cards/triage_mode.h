#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// What may interrupt the user. The settings hold it, the Focus filter sets it,
// the card model asks it once per posted card.
enum class TriageMode {
    everything,
    triage,
    vipOnly,
    silent,
};

// Declaration order, which is also the order menus list the modes in.
inline constexpr std::array<TriageMode, 4> kAllTriageModes = {
    TriageMode::everything, TriageMode::triage, TriageMode::vipOnly, TriageMode::silent};

// The stored form ("everything", "triage", "vipOnly", "silent").
[[nodiscard]] QString rawValue(TriageMode mode);
// Exactly the four stored forms, case-sensitive and untrimmed; anything else is no mode.
[[nodiscard]] std::optional<TriageMode> triageModeFromRawValue(QStringView raw);

// What the mode lets through, as the status menu and the triage tile say it.
[[nodiscard]] QString whatGetsThrough(TriageMode mode);

[[nodiscard]] constexpr bool allowsVIP(TriageMode mode)
{
    return mode != TriageMode::silent;
}
[[nodiscard]] constexpr bool allowsOTP(TriageMode mode)
{
    return mode != TriageMode::silent;
}
// Only while triaging: in `everything` an urgent text from a non-VIP is not singled out.
[[nodiscard]] constexpr bool allowsUrgent(TriageMode mode)
{
    return mode == TriageMode::triage;
}
[[nodiscard]] constexpr bool allowsUrgentAutomation(TriageMode mode)
{
    return mode == TriageMode::everything || mode == TriageMode::triage;
}
[[nodiscard]] constexpr bool holdsLowPriority(TriageMode mode)
{
    return mode != TriageMode::everything;
}

} // namespace brevane
