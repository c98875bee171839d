#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <optional>

class QQuickWindow;
class QRectF;

namespace brevane {

class OverlayWindows;

// Keeps one transparent overlay window shaped to what it draws while no
// compositing manager runs: without one, the window's transparent pixels show
// black instead of what lies beneath it. While a compositor runs, the window
// covers its whole rectangle. What is drawn is asked again before every frame
// (what shows moves only when a frame follows), whenever a compositor starts
// or stops, and when the owner calls update().
//
// Owned by the window's owner, which drops it before the window; the overlay
// windows may go first. Main thread only.
class DrawnShape : public QObject
{
    Q_OBJECT

public:
    // What the window draws now, in device pixels from its top left.
    using Drawn = std::function<QRegion()>;

    // Shapes `window` at once (creating its platform window if need be).
    DrawnShape(QQuickWindow &window, OverlayWindows &overlay, Drawn drawn);
    ~DrawnShape() override;
    Q_DISABLE_COPY_MOVE(DrawnShape)

    // The bounds of every visible item of `window` that draws something, in
    // device pixels, within the window.
    [[nodiscard]] static QRegion drawnItems(const QQuickWindow &window);
    // The device pixels of a rectangle (logical pixels) whose corners are
    // rounded to circles of `radius`, as Qt Quick rounds a Rectangle.
    [[nodiscard]] static QRegion roundedRect(const QRectF &rect, qreal radius, qreal scale);

public Q_SLOTS:
    // Shapes the window to what it draws now, unless a compositor runs.
    void update();

private:
    QQuickWindow &m_window;
    QPointer<OverlayWindows> m_overlay;
    Drawn m_drawn;
    // The shape last given; none while the window covers its whole rectangle.
    std::optional<QRegion> m_shape;
};

} // namespace brevane
