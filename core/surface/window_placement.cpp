/*
 * Picks a screen for a window and computes its origin there, using the pointer test first and the
 * caller's screen indexes as fallbacks.
 */
#include "core/surface/window_placement.h"

#include "core/surface/app_kit_rect.h"

#include <algorithm>

namespace brevane::WindowPlacement {

bool pointerIn(const QPointF &point, const QRectF &rect)
{
    const QRectF r = rect.normalized();
    // With y up, the top edge is maxY: where two screens meet at y = 900, a pointer at 900 belongs
    // to the lower one.
    return point.x() >= AppKitRect::minX(r) && point.x() < AppKitRect::maxX(r)
        && point.y() > AppKitRect::minY(r) && point.y() <= AppKitRect::maxY(r);
}

std::optional<QPointF> origin(const QList<ScreenFrames> &screens, const QPointF &pointer,
    std::optional<qsizetype> windowScreen, std::optional<qsizetype> mainScreen, double windowWidth)
{
    const auto valid = [&](std::optional<qsizetype> index) {
        // An index outside the list counts as no screen, so the next fallback applies.
        return index && *index >= 0 && *index < screens.size();
    };
    std::optional<qsizetype> target;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (pointerIn(pointer, screens[i].frame)) {
            target = i;
            break;
        }
    }
    if (!target && valid(windowScreen))
        target = windowScreen;
    if (!target && valid(mainScreen))
        target = mainScreen;
    if (!target)
        return std::nullopt;
    const QRectF vf = screens[*target].visibleFrame.normalized();
    // A window wider than the visible area keeps its left edge on screen: width 1000 in 0 to 800
    // gives max(0, -100) = 0.
    const double x = std::max(AppKitRect::minX(vf), AppKitRect::midX(vf) - windowWidth / 2.0);
    return QPointF(x, AppKitRect::minY(vf) + kBottomOffset);
}

} // namespace brevane::WindowPlacement
