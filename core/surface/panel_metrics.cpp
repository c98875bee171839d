/*
 * Derives the panel's width from the screen and, from a panel width, the header strip and the
 * number of shelf tiles.
 */
#include "core/surface/panel_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevane::PanelMetrics {

double panelWidth(double screenWidth)
{
    if (!std::isfinite(screenWidth) || screenWidth <= 0)
        return minWidth;
    // std::round rounds halves away from zero: 2025 gives 445.5, hence 446.
    return std::clamp(std::round(screenWidth * widthFraction), minWidth, maxWidth);
}

double stripWidth(double panelWidth)
{
    return panelWidth + stripOverhang;
}

int shelfCapacity(double panelWidth)
{
    if (!std::isfinite(panelWidth))
        return 1;
    // A 440-wide panel leaves 440 - 36 - 40 = 364, and 364 / 78 is about 4.67, so 4 tiles fit.
    const double fits = std::floor(
        (panelWidth - 2 * horizontalPadding - shelfOverflowChipWidth) / (shelfTileWidth + shelfTileSpacing));
    if (!(fits > 1))
        return 1;
    // Converting a double beyond the range of int is undefined behaviour, so such values stop at
    // the maximum.
    if (fits >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(fits);
}

} // namespace brevane::PanelMetrics
