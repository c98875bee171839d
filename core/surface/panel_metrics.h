#pragma once

namespace brevane::PanelMetrics {

// Narrowest panel; also the width for a screen width that is no usable number.
inline constexpr double minWidth = 440;
inline constexpr double maxWidth = 640;
// Panel width as a share of the screen width.
inline constexpr double widthFraction = 0.22;
// The panel content's padding on each side.
inline constexpr double horizontalPadding = 18;
inline constexpr double shelfTileWidth = 68;
inline constexpr double shelfTileSpacing = 10;
inline constexpr double shelfOverflowChipWidth = 40;
// How much wider than the panel the black header strip is, in all.
inline constexpr double stripOverhang = 60;

// 0.22 × the screen width, rounded half away from zero and held within
// 440…640; 440 for a width that is not finite or not above 0.
[[nodiscard]] double panelWidth(double screenWidth);

// The header strip: the panel width + 60.
[[nodiscard]] double stripWidth(double panelWidth);

// How many shelf tiles fit beside the overflow chip: floor((p − 76) / 78),
// at least 1 (also for a width that is not finite).
[[nodiscard]] int shelfCapacity(double panelWidth);

} // namespace brevane::PanelMetrics
