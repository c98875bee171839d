#include "core/surface/full_screen_cover.h"

#include "core/surface/app_kit_rect.h"

#include <algorithm>

namespace brevane::FullScreenCover {

namespace {

using namespace AppKitRect;

// The edges are named as in a y-up frame; the test is symmetric, so it holds
// for window-list rectangles alike.
bool reachesEdges(const QRectF &bounds, const QRectF &display)
{
    return minX(bounds) <= minX(display) + tolerance && minY(bounds) <= minY(display) + tolerance
        && maxX(bounds) >= maxX(display) - tolerance && maxY(bounds) >= maxY(display) - tolerance;
}

} // namespace

bool isCovered(const QRectF &display, const QList<Window> &windows, qint32 ownPID)
{
    return std::any_of(windows.begin(), windows.end(), [&](const Window &window) {
        return window.layer == 0 && window.ownerPID != ownPID && window.alpha > 0
            && reachesEdges(window.bounds, display);
    });
}

QRectF quartzRect(const QRectF &fromAppKit, double primaryHeight)
{
    const QRectF f = fromAppKit.normalized();
    return QRectF(f.x(), primaryHeight - maxY(f), f.width(), f.height());
}

} // namespace brevane::FullScreenCover
