#pragma once

#include <QRectF>

#include <algorithm>

// Screen geometry here is in AppKit screen coordinates: origin at the bottom
// left of the primary screen, y growing upwards. A QRectF holds such a
// rectangle as (minX, minY, width, height), so its y() is the BOTTOM edge and
// QRectF's own top()/bottom() names read upside down; these accessors say
// what they mean. Like CGRect's, they hold for rectangles of negative size too.
namespace brevane::AppKitRect {

[[nodiscard]] inline double minX(const QRectF &r)
{
    return std::min(r.x(), r.x() + r.width());
}
[[nodiscard]] inline double maxX(const QRectF &r)
{
    return std::max(r.x(), r.x() + r.width());
}
[[nodiscard]] inline double minY(const QRectF &r)
{
    return std::min(r.y(), r.y() + r.height());
}
[[nodiscard]] inline double maxY(const QRectF &r)
{
    return std::max(r.y(), r.y() + r.height());
}
[[nodiscard]] inline double midX(const QRectF &r)
{
    return r.x() + r.width() / 2;
}
[[nodiscard]] inline double midY(const QRectF &r)
{
    return r.y() + r.height() / 2;
}

// The smallest rectangle holding both, a zero-size one included (unlike
// QRectF::united, which skips rectangles of zero size).
[[nodiscard]] inline QRectF united(const QRectF &a, const QRectF &b)
{
    const double left = std::min(minX(a), minX(b));
    const double bottom = std::min(minY(a), minY(b));
    return QRectF(left, bottom, std::max(maxX(a), maxX(b)) - left, std::max(maxY(a), maxY(b)) - bottom);
}

} // namespace brevane::AppKitRect
