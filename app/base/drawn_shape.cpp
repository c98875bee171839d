/*
 * Cuts an overlay window to the region its content covers while no compositor runs. Signals from
 * the overlay and the window lead to update(), which asks the drawn callback for a region and
 * passes it on only when it differs from m_shape. The static helpers compute such regions in
 * device pixels.
 */
#include "app/base/drawn_shape.h"

#include "platform/overlay/overlay_windows.h"

#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

namespace brevane {

namespace {

void addDrawn(const QQuickItem &item, qreal scale, QRegion &region)
{
    // Opacity multiplies down the item tree, so a fully transparent parent hides its children too
    // and the whole subtree is skipped.
    if (!item.isVisible() || item.opacity() <= 0)
        return;
    if (item.flags().testFlag(QQuickItem::ItemHasContents)) {
        const QRectF bounds = item.mapRectToScene(item.boundingRect());
        const QRectF pixels(bounds.topLeft() * scale, bounds.size() * scale);
        // Rounds outward so partly covered edge pixels stay: at scale 1.5, x from 1 to 3 becomes
        // 1.5 to 4.5 and covers pixels 1 to 4.
        region += pixels.toAlignedRect();
    }
    const QList<QQuickItem *> children = item.childItems();
    for (const QQuickItem *child : children)
        addDrawn(*child, scale, region);
}

} // namespace

DrawnShape::DrawnShape(QQuickWindow &window, OverlayWindows &overlay, Drawn drawn)
    : m_window(window)
    , m_overlay(&overlay)
    , m_drawn(std::move(drawn))
{
    connect(&overlay, &OverlayWindows::compositingChanged, this, &DrawnShape::update);
    connect(&window, &QQuickWindow::afterAnimating, this, &DrawnShape::update);
    // A hidden window draws no frames: shown again after what it draws
    // changed, it would map with its old shape until its first frame.
    connect(&window, &QWindow::visibleChanged, this, &DrawnShape::update);
    update();
}

DrawnShape::~DrawnShape() = default;

QRegion DrawnShape::drawnItems(const QQuickWindow &window)
{
    QRegion region;
    addDrawn(*window.contentItem(), window.devicePixelRatio(), region);
    return region & QRect(QPoint(0, 0), window.size() * window.devicePixelRatio());
}

QRegion DrawnShape::roundedRect(const QRectF &rect, qreal radius, qreal scale)
{
    const QRectF pixels(rect.topLeft() * scale, rect.size() * scale);
    if (pixels.isEmpty())
        return {};
    QPainterPath path;
    path.addRoundedRect(pixels, radius * scale, radius * scale);
    return QRegion(path.toFillPolygon().toPolygon());
}

void DrawnShape::update()
{
    if (!m_overlay)
        return;
    if (m_overlay->compositing()) {
        // Forgetting the shape makes the next update without a compositor send it again, even if
        // the region is unchanged.
        if (std::exchange(m_shape, std::nullopt))
            m_overlay->clearShape(m_window);
        return;
    }
    const QRegion drawn = m_drawn();
    // An unset m_shape equals no region, not even an empty one.
    if (m_shape == drawn)
        return;
    m_shape = drawn;
    m_overlay->setShape(m_window, drawn);
}

} // namespace brevane
