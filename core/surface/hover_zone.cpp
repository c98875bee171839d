/*
 * Works out which parts of a screen react to the pointer, in AppKit coordinates with y growing
 * upwards. hitRects drives the rest: it picks a base zone for the panel's state, may widen it to
 * the left or join it with the peek area, then splits it around the menu bar row. containsPointer
 * tests a pointer against the resulting rectangles. Nothing is kept between calls.
 */
#include "core/surface/hover_zone.h"

#include "core/surface/app_kit_rect.h"

#include <algorithm>
#include <cmath>

namespace brevane::HoverZone {

namespace {

using AppKitRect::maxY;
using AppKitRect::midX;

// A rectangle `width` × `height` hanging from the top edge of `screenFrame`, centred on it.
QRectF hanging(const QRectF &screenFrame, double width, double height)
{
    // The lower edge is the top minus the height: on a 1512 by 982 screen at the origin, a 200 by
    // 32 zone starts at x 656, y 950.
    return QRectF(midX(screenFrame) - width / 2, maxY(screenFrame) - height, width, height);
}

} // namespace

bool isPresenting(bool hovering, bool cardPresent, bool showsCardsHere)
{
    return hovering || (cardPresent && showsCardsHere);
}

QRectF rect(const QRectF &screenFrame, double collapsedHeight, double hoverWidth, const QSizeF &presentedSize,
    double maxPresentedWidth, bool isPresenting, bool fileDragInFlight)
{
    if (isPresenting) {
        const QSizeF content =
            presentedSize.width() > 0 && presentedSize.height() > 0 ? presentedSize : unmeasuredFallback;
        // The cap limits only the content's width; a wider hover width still wins.
        const double cap = maxPresentedWidth > 0 ? maxPresentedWidth : unmeasuredFallback.width();
        // Slop goes on both sides but only once in height, since the top edge lies on the screen's
        // own edge.
        const double width = std::max(hoverWidth, std::min(content.width(), cap)) + 2 * edgeSlop;
        const double height = std::max(collapsedHeight, content.height()) + edgeSlop;
        return hanging(screenFrame, width, height);
    }
    if (fileDragInFlight)
        return hanging(screenFrame, std::max(hoverWidth, dragArmMinWidth), dragArmHeight);
    return hanging(screenFrame, hoverWidth, collapsedHeight);
}

QRectF restingRect(const QRectF &screenFrame, double collapsedHeight, double hoverWidth, double leftExtent)
{
    const QRectF resting = hanging(screenFrame, hoverWidth, collapsedHeight);
    // Written as a negation so that a NaN extent, for which every comparison is false, also keeps
    // the plain resting zone.
    if (!(leftExtent + edgeSlop > hoverWidth / 2))
        return resting;
    // Only the left edge moves; the right one stays, so the result is no longer centred on the
    // screen.
    const double left = midX(screenFrame) - leftExtent - edgeSlop;
    const double right = AppKitRect::maxX(resting);
    return QRectF(left, resting.y(), right - left, resting.height());
}

std::optional<QRectF> peekRect(const QRectF &screenFrame, double topHeight, const QSizeF &peekSize)
{
    if (!(peekSize.width() > 0 && peekSize.height() > 0))
        return std::nullopt;
    return hanging(
        screenFrame, peekSize.width() + 2 * edgeSlop, peekSize.height() + topHeight + peekGap + edgeSlop);
}

QList<QRectF> trimmedToMenuBarRow(
    const QRectF &zone, const QRectF &screenFrame, double rowHeight, double rowWidth)
{
    const double zoneWidth = AppKitRect::maxX(zone) - AppKitRect::minX(zone);
    const double zoneHeight = maxY(zone) - AppKitRect::minY(zone);
    // Splitting needs a zone both taller and wider than the row. Otherwise, and for NaN sizes, the
    // zone stays whole.
    if (!(rowHeight > 0 && rowWidth > 0 && zoneHeight > rowHeight && zoneWidth > rowWidth))
        return {zone};
    const QRectF neck = hanging(screenFrame, rowWidth, rowHeight);
    // Keeping minY and reducing the height cuts the top off: a zone 300 high under a 32-high row
    // leaves a body of 268.
    const QRectF body(AppKitRect::minX(zone), AppKitRect::minY(zone), zoneWidth, zoneHeight - rowHeight);
    return {neck, body};
}

double hoverWidth(double notchWidth)
{
    // fmax drops a NaN, so an unreadable notch still leaves a usable zone.
    return std::fmax(minHoverWidth, notchWidth);
}

QList<QRectF> hitRects(const PanelState &panel)
{
    const bool presenting = isPresenting(panel.hovering, panel.cardPresent, panel.showCardsInNotch);
    const double collapsedHeight = panel.collapsedSize.height();
    const double width = hoverWidth(panel.collapsedSize.width());
    QRectF zone = rect(panel.screenFrame, collapsedHeight, width, panel.presentedSize, panel.panelWidth,
        presenting, panel.fileDragInFlight);
    if (!presenting && !panel.fileDragInFlight && panel.widensHoverTarget)
        zone = restingRect(panel.screenFrame, collapsedHeight, width, panel.restingWidth);
    const double rowHeight = std::fmax(panel.menuBarHeight, collapsedHeight);
    // A peek counts only while nothing is presented. It is joined to the base zone rather than
    // replacing it, so the collapsed area keeps reacting.
    if (!presenting && panel.peeking) {
        if (const auto peek = peekRect(panel.screenFrame, rowHeight, panel.peekSize))
            zone = AppKitRect::united(zone, *peek);
    }
    if (presenting || panel.peeking)
        return trimmedToMenuBarRow(zone, panel.screenFrame, rowHeight, width + 2 * edgeSlop);
    return {zone};
}

bool containsPointer(const QList<QRectF> &hitRects, const QPointF &pointer)
{
    return std::any_of(hitRects.begin(), hitRects.end(), [&](const QRectF &r) {
        // The left and top edges belong to the rectangle, the right and bottom ones do not. A
        // pointer exactly on the screen's top edge therefore still hits, and a point on the line
        // between neck and body belongs to the body alone.
        return pointer.x() >= AppKitRect::minX(r) && pointer.x() < AppKitRect::maxX(r)
            && pointer.y() > AppKitRect::minY(r) && pointer.y() <= maxY(r);
    });
}

} // namespace brevane::HoverZone
