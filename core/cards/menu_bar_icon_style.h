#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// How the status item shows itself. The settings keep the raw value as a string, so a value
// written by a later version that this one does not know reads as no style.
enum class MenuBarIconStyle {
    signal,
    dot,
    hidden,
};

// Every style, in the order a picker lists them.
inline constexpr std::array<MenuBarIconStyle, 3> kAllMenuBarIconStyles = {
    MenuBarIconStyle::signal, MenuBarIconStyle::dot, MenuBarIconStyle::hidden};

// "signal", "dot", "hidden"; also the style's identity in lists.
[[nodiscard]] QString rawValue(MenuBarIconStyle style);
// Exactly the three raw values, case-sensitive and untrimmed; anything else is no style.
[[nodiscard]] std::optional<MenuBarIconStyle> menuBarIconStyleFromRawValue(QStringView raw);

} // namespace brevane
