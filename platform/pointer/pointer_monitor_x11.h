#pragma once

#include "platform/pointer/pointer_monitor.h"

#include <QByteArray>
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

private:
    struct Pointer
    {
        QPoint root;
        quint16 buttons = 0;
    };
    [[nodiscard]] std::optional<Pointer> queryPointer() const;
    void readEvents();
    void reportMotion();
    void closeEvents();
    void logUnavailable(const char *why);

    QByteArray m_displayName;
    xcb_connection_t *m_queries = nullptr;
    quint32 m_queryRoot = 0;
    xcb_connection_t *m_events = nullptr;
    quint8 m_inputOpcode = 0;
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
