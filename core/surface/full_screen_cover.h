#pragma once

#include <QList>
#include <QRectF>
#include <QtGlobal>

// Whether another application's window covers a whole display, from the list
// of on-screen windows. Window-list rectangles have their origin at the top
// left of the primary screen and y growing downwards.
namespace brevane::FullScreenCover {

// One row of the window list.
struct Window
{
    // 0 is the layer of ordinary application windows.
    int layer = 0;
    // In window-list coordinates.
    QRectF bounds = {};
    qint32 ownerPID = 0;
    // Opacity, 0 to 1.
    double alpha = 1.0;

    bool operator==(const Window &) const = default;
};

// How far a window's edge may fall short of the display's edge and still cover it.
inline constexpr double tolerance = 1.0;

// True when some window, in list order, is on layer 0, belongs to another
// process than `ownPID`, is not fully transparent and reaches every edge of
// `display` within the tolerance. A rectangle that is not a number covers
// nothing and is covered by nothing.
[[nodiscard]] bool isCovered(const QRectF &display, const QList<Window> &windows, qint32 ownPID);

// An AppKit frame (origin bottom left, y up) in window-list coordinates:
// (minX, primaryHeight − maxY, width, height). The flip is its own inverse, so
// it also turns a top-down rectangle (as Qt gives screens) into AppKit
// coordinates.
[[nodiscard]] QRectF quartzRect(const QRectF &fromAppKit, double primaryHeight);

} // namespace brevane::FullScreenCover
