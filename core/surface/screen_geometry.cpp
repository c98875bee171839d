#include "core/surface/screen_geometry.h"

#include "core/surface/app_kit_rect.h"

#include <cmath>

namespace brevane {

namespace {

constexpr double kMissingAreaNotchWidth = 200;
constexpr double kTabWidth = 110;
constexpr double kDefaultMenuBarHeight = 24;

} // namespace

bool hasNotch(const ScreenGeometry &screen)
{
    return std::isfinite(screen.safeAreaTop) && screen.safeAreaTop > 0;
}

QSizeF notchSize(const ScreenGeometry &screen)
{
    if (hasNotch(screen)) {
        double width = kMissingAreaNotchWidth;
        if (screen.auxiliaryTopLeftWidth && screen.auxiliaryTopRightWidth) {
            const double between =
                screen.frame.width() - *screen.auxiliaryTopLeftWidth - *screen.auxiliaryTopRightWidth;
            if (std::isfinite(between))
                width = between;
        }
        return QSizeF(width, screen.safeAreaTop);
    }
    // A visible frame of no size says nothing about the bar; measured against it, the whole screen
    // would become the tab and the hover zone with it.
    const bool measurable = screen.visibleFrame.width() > 0 && screen.visibleFrame.height() > 0;
    const double menuBar = AppKitRect::maxY(screen.frame) - AppKitRect::maxY(screen.visibleFrame);
    return QSizeF(
        kTabWidth, measurable && std::isfinite(menuBar) && menuBar > 1 ? menuBar : kDefaultMenuBarHeight);
}

ScreenGeometry belowTopStrip(const ScreenGeometry &screen, double topInset)
{
    if (!std::isfinite(topInset) || topInset <= 0 || topInset >= screen.frame.height())
        return screen;
    ScreenGeometry result = screen;
    // Bottom-up: the origin stays, the top edge (maxY) comes down.
    result.frame.setHeight(screen.frame.height() - topInset);
    result.visibleFrame = screen.visibleFrame.intersected(result.frame);
    return result;
}

} // namespace brevane
