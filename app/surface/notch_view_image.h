#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// A picture that a model holds as a QImage (album artwork, a VIP's photo),
// scaled to fill the item with its aspect ratio kept and clipped to a rounded
// rectangle of `radius` (a circle when the radius is half the side). Draws
// nothing for a null image, so the view can put its placeholder underneath.
// Main (GUI) thread only, as every Qt Quick item.
class NotchViewImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged FINAL)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)

public:
    explicit NotchViewImage(QQuickItem *parent = nullptr);
    ~NotchViewImage() override;
    Q_DISABLE_COPY_MOVE(NotchViewImage)

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    [[nodiscard]] double radius() const { return m_radius; }
    void setRadius(double radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageChanged();
    void radiusChanged();

private:
    QImage m_image;
    double m_radius = 0;
};

} // namespace brevane
