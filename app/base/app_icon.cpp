/*
 * Supplies the application's icon from one set of bundled images, as a QIcon for windows and as a
 * square painted to fit a Qt Quick item.
 */
#include "app/base/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>

namespace brevane {

AppIcon::AppIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

AppIcon::~AppIcon() = default;

QString AppIcon::resourcePath(int size)
{
    return QStringLiteral(":/brevane/icons/%1x%1/apps/brevane.png").arg(size);
}

QIcon AppIcon::icon()
{
    QIcon own;
    for (const int size : kSizes)
        own.addFile(resourcePath(size), QSize(size, size));
    return QIcon::fromTheme(QLatin1String(kThemeName), own);
}

void AppIcon::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    const qreal side = qMin(area.width(), area.height());
    if (side <= 0)
        return;
    // The smallest drawing at least as large as the pixels it covers, scaled down smoothly.
    const qreal pixels = side * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    // The largest size stands unless a smaller one suffices: a side of 100 at ratio 2 needs 200
    // pixels and takes 256, while 600 pixels takes 512, enlarged.
    int size = kSizes[std::size(kSizes) - 1];
    for (const int candidate : kSizes) {
        if (candidate >= pixels) {
            size = candidate;
            break;
        }
    }
    const QImage image(resourcePath(size));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Centres the square: in a 100 by 60 area it is 60 wide and starts at x 20.
    painter->drawImage(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side), image);
}

} // namespace brevane
