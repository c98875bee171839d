#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// How a display shows its resting notch panel: only the live-activity wings
// (quiet), the notch shape or a tab in its place (tab), or no panel at all (off).
enum class SurfaceStyle {
    quiet,
    tab,
    off,
};

inline constexpr std::array<SurfaceStyle, 3> kAllSurfaceStyles = {
    SurfaceStyle::quiet, SurfaceStyle::tab, SurfaceStyle::off};

// The stored form, also the style's id: "quiet", "tab", "off".
[[nodiscard]] QString rawValue(SurfaceStyle style);
// Exactly one of the three stored forms, case-sensitive; anything else is no style.
[[nodiscard]] std::optional<SurfaceStyle> surfaceStyleFromRawValue(QStringView raw);

// A display the user never set: the notch shape where there is a notch,
// quiet elsewhere.
[[nodiscard]] constexpr SurfaceStyle defaultSurfaceStyle(bool hasNotch)
{
    return hasNotch ? SurfaceStyle::tab : SurfaceStyle::quiet;
}

} // namespace brevane
