#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// How the pointer opens a closed notch panel: at once, after resting on it,
// or on a click. The user's choice, stored by its raw value.
enum class OpenMode {
    hover,
    delay,
    click,
};

inline constexpr std::array<OpenMode, 3> kAllOpenModes = {OpenMode::hover, OpenMode::delay, OpenMode::click};

// The stored form: "hover", "delay", "click".
[[nodiscard]] QString rawValue(OpenMode mode);
// Exactly one of the three stored forms, case-sensitive; anything else is no
// mode (the hover engine then uses hover).
[[nodiscard]] std::optional<OpenMode> openModeFromRawValue(QStringView raw);

} // namespace brevane
