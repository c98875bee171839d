#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

namespace brevane {

// The pointer as the hover engine needs it: events from anywhere on the
// desktop (other applications' windows included) and the pointer's state on
// demand. Delivery is event-driven: nothing runs while the pointer rests.
class PointerMonitor : public QObject
{
    Q_OBJECT

public:
    explicit PointerMonitor(QObject *parent = nullptr);
    ~PointerMonitor() override;
    Q_DISABLE_COPY_MOVE(PointerMonitor)

    // Begins delivering the signals below; false when the desktop offers no
    // pointer events (then nothing is ever delivered). Calling it again is harmless.
    virtual bool start() = 0;
    // Ends delivery.
    virtual void stop() = 0;

    // Where the pointer is now, in desktop coordinates (origin top-left of the
    // whole desktop, y down, logical pixels as Qt's screen geometries use them).
    [[nodiscard]] virtual QPointF position() const = 0;
    // Whether any mouse button is held down now.
    [[nodiscard]] virtual bool anyButtonPressed() const = 0;

    // Whether the pointer is inside one of this application's own windows,
    // as that window last heard it. While it is, the monitor sees to it that
    // the window system reports the pointer leaving the window.
    virtual void setInsideOwnWindow(bool inside) = 0;

Q_SIGNALS:
    // The pointer moved; `leftDragging` when the left button was held during the move.
    void moved(bool leftDragging);
    // `time`: when the button went down, in milliseconds on the display's
    // clock, the one the drag clipboard stamps its drags with. A press may be
    // heard after what followed it on another connection to the display.
    void leftPressed(quint32 time);
    void leftReleased();
};

// The X11 implementation (XInput2 raw events on the root window); one that
// never delivers anything when no X11 display is reachable.
[[nodiscard]] std::unique_ptr<PointerMonitor> makeSystemPointerMonitor();

} // namespace brevane
