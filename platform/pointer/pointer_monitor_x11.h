#pragma once

#include "platform/pointer/pointer_monitor.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace brevane {

// The X11 pointer: XInput2 raw motion and raw button events selected on the
// root window for every master device, so moves and presses over other
// applications' windows arrive too, whoever holds a grab. Events arrive on a
// connection of their own, watched by a socket notifier: nothing runs while
// the pointer rests. Pointer questions go over a second connection, so their
// round trips never pull events out of the socket behind the notifier's back.
//
// Under XWayland a pointer that leaves an X11 window for a native one is
// reported leaving only when the last device event XWayland made came from
// the seat's relative pointer device, as every move does where the
// compositor sends relative motion. Where it sends moves without any (nested
// mutter does, and so does any compositor for a device that reports only
// where it points), moves come from the seat's absolute device and the
// leave is lost. While the pointer is inside one of the application's own windows,
// each such move is followed by a move of nothing through the seat's
// relative device, so that a leave before or after it is reported.
//
// Owned by the shell; main thread.
class X11PointerMonitor final : public PointerMonitor
{
    Q_OBJECT

public:
    // Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11PointerMonitor(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11PointerMonitor() override;
    Q_DISABLE_COPY_MOVE(X11PointerMonitor)

    // False without a display or without XInput 2 on it (said once in the log).
    bool start() override;
    void stop() override;

    // (0, 0) and false when the display cannot be asked.
    [[nodiscard]] QPointF position() const override;
    [[nodiscard]] bool anyButtonPressed() const override;
    void setInsideOwnWindow(bool inside) override;

    // One screen as Qt lays it out: its geometry in logical pixels, whose
    // top-left corner is the screen's corner in root-window pixels too, and
    // the scale between the two.
    struct ScreenScale
    {
        QRect geometry;
        qreal devicePixelRatio = 1.0;
        bool operator==(const ScreenScale &) const = default;
    };
    // A root-window point in Qt's logical desktop coordinates: scaled about the
    // corner of the screen it lies on; unchanged on no screen.
    [[nodiscard]] static QPointF logicalPosition(QPoint root, const QList<ScreenScale> &screens);

    // A slave pointer device of the X server.
    struct Device
    {
        quint16 id = 0;
        QByteArray name;
    };
    // XWayland's absolute pointer device of each seat that also has a
    // relative one, keyed to that relative device. XWayland names a seat's
    // devices after it ("xwayland-pointer:13", "xwayland-relative-pointer:13").
    [[nodiscard]] static QHash<quint16, quint16> relativeTwins(const QList<Device> &pointers);

private:
    struct Pointer
    {
        QPoint root;
        quint16 buttons = 0;
    };
    [[nodiscard]] std::optional<Pointer> queryPointer() const;
    void readEvents();
    void reportMotion();
    void findRelativeTwins();
    // Moves the pointer by nothing through the relative device of the seat whose absolute device
    // moved last, while the pointer is inside one of the application's windows.
    void keepLeaveHeard();
    void closeEvents();
    void logUnavailable(const char *why);

    QByteArray m_displayName;
    xcb_connection_t *m_queries = nullptr;
    quint32 m_queryRoot = 0;
    xcb_connection_t *m_events = nullptr;
    quint8 m_inputOpcode = 0;
    QHash<quint16, quint16> m_relativeTwins;
    // The relative device to move through after a move of its seat's absolute device; 0 after
    // any other device's event.
    quint16 m_leaveAtRisk = 0;
    bool m_inside = false;
    bool m_nudgeLogged = false;
    QSocketNotifier *m_notifier = nullptr;
    // The left button as the raw events in the queue have it, so a move read
    // late from the queue still says whether it was a drag.
    bool m_leftDown = false;
    // The answer read for the move being delivered: listeners asking where the
    // pointer is while they hear of it get this one, not another round trip.
    std::optional<Pointer> m_delivering;
    bool m_unavailableLogged = false;
};

} // namespace brevane
