/*
 * Paints a rounded, centre-cropped image into a Qt Quick item. The setters store a changed value,
 * signal it and call update(), which schedules the paint() that does the drawing.
 */
#include "app/surface/notch_view_image.h"

#include <QPainter>
#include <QPainterPath>

namespace brevane {

NotchViewImage::NotchViewImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

NotchViewImage::~NotchViewImage() = default;

void NotchViewImage::setImage(const QImage &image)
{
    // QImage compares by content, so an equal picture in another buffer causes no repaint.
    if (image == m_image)
        return;
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void NotchViewImage::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void NotchViewImage::paint(QPainter *painter)
{
    const QRectF bounds = boundingRect();
    if (m_image.isNull() || bounds.isEmpty())
        return;
    // Fill: the image's shorter side meets the item's, the rest is cut off evenly.
    const QSizeF source = m_image.size();
    // The larger ratio wins so that no edge stays uncovered: a 200x100 image in a 100x100 item
    // gives max(0.5, 1) = 1, a 100x100 crop and a source rectangle starting at (50, 0).
    const double scale = std::max(bounds.width() / source.width(), bounds.height() / source.height());
    const QSizeF crop(bounds.width() / scale, bounds.height() / scale);
    const QRectF sourceRect(
        QPointF((source.width() - crop.width()) / 2, (source.height() - crop.height()) / 2), crop);

    QPainterPath clip;
    clip.addRoundedRect(bounds, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(bounds, m_image, sourceRect);
}

} // namespace brevane
