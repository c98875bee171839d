#include "platform/pointer/pointer_monitor_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace brevane {

namespace {

using Xcb::Reply;
using Xcb::take;

// Held buttons in the core state mask; the wheel's 4 and 5 are only ever
// clicked, and buttons past 5 have no bit there.
constexpr quint16 kHeldButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
constexpr quint32 kLeftButton = 1;

QList<X11PointerMonitor::ScreenScale> qtScreens()
{
    QList<X11PointerMonitor::ScreenScale> screens;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}

} // namespace

X11PointerMonitor::X11PointerMonitor(const QByteArray &displayName, QObject *parent)
    : PointerMonitor(parent)
    , m_displayName(displayName)
{
    const Xcb::Display queries = Xcb::connect(displayName);
    m_queries = queries.connection;
    m_queryRoot = queries.root;
}

X11PointerMonitor::~X11PointerMonitor()
{
    closeEvents();
    if (m_queries)
        xcb_disconnect(m_queries);
}

bool X11PointerMonitor::start()
{
    if (m_events)
        return true;
    const Xcb::Display events = Xcb::connect(m_displayName);
    m_events = events.connection;
    const quint32 root = events.root;
    if (!m_events) {
        logUnavailable("no X11 display");
        return false;
    }
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(m_events, &xcb_input_id);
    // Raw events reach root-window listeners whatever grab is active from
    // XInput 2.1 on; ask for 2.2 and take what the server has.
    const Reply<xcb_input_xi_query_version_reply_t> version = input && input->present
        ? take(m_events, xcb_input_xi_query_version_reply, xcb_input_xi_query_version(m_events, 2, 2))
        : nullptr;
    if (!version || version->major_version < 2) {
        closeEvents();
        logUnavailable("no XInput 2 on the X11 display");
        return false;
    }
    m_inputOpcode = input->major_opcode;

    struct
    {
        xcb_input_event_mask_t head;
        quint32 bits;
    } mask {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_generic_error_t *refused =
        xcb_request_check(m_events, xcb_input_xi_select_events_checked(m_events, root, 1, &mask.head));
    if (refused) {
        std::free(refused);
        closeEvents();
        logUnavailable("the X11 display refused raw pointer events");
        return false;
    }

    // A button held while delivery begins has no press in the queue.
    const std::optional<Pointer> now = queryPointer();
    m_leftDown = now && (now->buttons & XCB_BUTTON_MASK_1);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_events), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
    // Events that came in with the replies above already left the socket.
    QMetaObject::invokeMethod(this, &X11PointerMonitor::readEvents, Qt::QueuedConnection);
    return true;
}

void X11PointerMonitor::stop()
{
    closeEvents();
}

QPointF X11PointerMonitor::position() const
{
    const std::optional<Pointer> pointer = m_delivering ? m_delivering : queryPointer();
    return pointer ? logicalPosition(pointer->root, qtScreens()) : QPointF();
}

bool X11PointerMonitor::anyButtonPressed() const
{
    const std::optional<Pointer> pointer = m_delivering ? m_delivering : queryPointer();
    return pointer && (pointer->buttons & kHeldButtons);
}

QPointF X11PointerMonitor::logicalPosition(QPoint root, const QList<ScreenScale> &screens)
{
    for (const ScreenScale &screen : screens) {
        const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        const QPoint corner = screen.geometry.topLeft();
        // Qt keeps a screen's corner where the window system puts it and
        // scales only the extent.
        const QRect native(corner, (QSizeF(screen.geometry.size()) * ratio).toSize());
        if (native.contains(root))
            return QPointF(corner) + QPointF(root - corner) / ratio;
    }
    return QPointF(root);
}

std::optional<X11PointerMonitor::Pointer> X11PointerMonitor::queryPointer() const
{
    if (!m_queries || xcb_connection_has_error(m_queries))
        return std::nullopt;
    const Reply<xcb_query_pointer_reply_t> reply =
        take(m_queries, xcb_query_pointer_reply, xcb_query_pointer(m_queries, m_queryRoot));
    if (!reply)
        return std::nullopt;
    return Pointer {QPoint(reply->root_x, reply->root_y), reply->mask};
}

void X11PointerMonitor::readEvents()
{
    // Every move waiting in the queue comes down to one question and one
    // signal; a press or release in between keeps its place after the moves
    // before it.
    bool moved = false;
    while (m_events) {
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_events));
        if (!event)
            break;
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event.get());
        if (generic->extension != m_inputOpcode)
            continue;
        if (generic->event_type == XCB_INPUT_RAW_MOTION) {
            moved = true;
            continue;
        }
        if (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS
            && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
            continue;
        const auto *button = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event.get());
        if (button->detail != kLeftButton)
            continue;
        if (std::exchange(moved, false))
            reportMotion();
        // A listener may have stopped delivery.
        if (!m_events)
            return;
        m_leftDown = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        if (m_leftDown)
            Q_EMIT leftPressed(button->time);
        else
            Q_EMIT leftReleased();
    }
    if (moved && m_events)
        reportMotion();
    // A display that has gone away leaves the socket readable for ever: stop
    // watching it rather than spin.
    if (m_events && xcb_connection_has_error(m_events)) {
        closeEvents();
        logUnavailable("the X11 display went away");
    }
}

void X11PointerMonitor::reportMotion()
{
    // The question is asked now, not when the moves were made: a display that
    // stopped answering has gone, and the next read of the socket says so.
    m_delivering = queryPointer();
    if (!m_delivering)
        return;
    Q_EMIT moved(m_leftDown);
    m_delivering.reset();
}

void X11PointerMonitor::closeEvents()
{
    if (m_notifier) {
        // Possibly inside the notifier's own signal: it goes once that returns.
        m_notifier->setEnabled(false);
        std::exchange(m_notifier, nullptr)->deleteLater();
    }
    if (m_events) {
        xcb_disconnect(m_events);
        m_events = nullptr;
    }
}

void X11PointerMonitor::logUnavailable(const char *why)
{
    if (!std::exchange(m_unavailableLogged, true))
        qCWarning(lcShell, "Brevane pointer: %s; pointer events are not delivered", why);
}

} // namespace brevane
