#include "core/surface/top_strip.h"

#include <algorithm>
#include <cmath>

namespace brevane::TopStrip {

namespace {

// The strip from the frame's top down to `edge`, when that lies within the frame.
double downTo(const QRectF &frame, double edge)
{
    return std::isfinite(edge) ? std::max(0.0, edge - frame.top()) : 0.0;
}

double strutInset(const QRectF &frame, const QList<Strut> &struts)
{
    double result = 0;
    for (const Strut &strut : struts) {
        // Over some column of this screen.
        if (strut.endX < frame.left() || strut.startX >= frame.right())
            continue;
        result = std::max(result, downTo(frame, strut.bottom));
    }
    return result;
}

double workAreaInset(const QRectF &frame, const QList<QRectF> &areas)
{
    // The monitor's own area is the one that shares the most of the screen.
    const QRectF *best = nullptr;
    double bestShare = 0;
    for (const QRectF &area : areas) {
        const QRectF shared = area.intersected(frame);
        const double share = shared.width() * shared.height();
        if (share > bestShare) {
            bestShare = share;
            best = &area;
        }
    }
    return best ? downTo(frame, best->top()) : 0.0;
}

} // namespace

double inset(const QRectF &frame, const Reserved &reserved)
{
    if (frame.isEmpty())
        return 0;
    double result = 0;
    if (!reserved.monitorWorkAreas.isEmpty())
        result = workAreaInset(frame, reserved.monitorWorkAreas);
    else if (reserved.windowsReserve)
        result = strutInset(frame, reserved.topStruts);
    else if (reserved.workArea)
        result = workAreaInset(frame, {*reserved.workArea});
    return result < frame.height() / 2 ? result : 0.0;
}

} // namespace brevane::TopStrip
