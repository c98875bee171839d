#include "platform/pointer/pointer_monitor_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <array>
#include <cstdlib>
#include <sys/uio.h>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

namespace brevane {

namespace {

using Xcb::Reply;
using Xcb::take;

// Held buttons in the core state mask; the wheel's 4 and 5 are only ever
// clicked, and buttons past 5 have no bit there.
constexpr quint16 kHeldButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
constexpr quint32 kLeftButton = 1;

// The test extension, asked for by name: the one request made of it is
// written here, since a device's move is two events long and xcb's binding
// of the request carries one.
xcb_extension_t g_xtest = {"XTEST", 0};
constexpr quint8 kFakeInput = 2;
// XInput 1 events, from the extension's first event number on.
constexpr quint8 kDeviceValuator = 0;
constexpr quint8 kDeviceMotionNotify = 5;

// Moves `device`, a relative pointer device, by nothing: a relative device
// motion followed by its valuators, the first two at zero. Errors are
// dropped unread.
void moveByNothing(xcb_connection_t *connection, quint8 inputFirstEvent, quint16 device)
{
    std::array<quint8, 4 + 2 * 32> request {};
    quint8 *motion = request.data() + 4;
    quint8 *valuators = motion + 32;
    motion[0] = inputFirstEvent + kDeviceMotionNotify;
    motion[1] = 1; // relative
    motion[31] = quint8(device);
    valuators[0] = inputFirstEvent + kDeviceValuator;
    valuators[1] = quint8(device);
    valuators[6] = 2; // how many, from the first
    // xcb writes its own header in front of the first part.
    std::array<iovec, 3> parts {};
    parts[2] = {request.data(), request.size()};
    xcb_protocol_request_t header {1, &g_xtest, kFakeInput, 1};
    const unsigned sequence = xcb_send_request(connection, XCB_REQUEST_CHECKED, &parts[2], &header);
    xcb_discard_reply(connection, sequence);
    xcb_flush(connection);
}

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

    struct Mask
    {
        xcb_input_event_mask_t head;
        quint32 bits;
    };
    // Devices coming and going are told only to those listening for every device.
    const std::array<Mask, 2> masks {{
        {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
            XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
                | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE},
        {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
    }};
    xcb_generic_error_t *refused = xcb_request_check(
        m_events, xcb_input_xi_select_events_checked(m_events, root, masks.size(), &masks[0].head));
    if (refused) {
        std::free(refused);
        closeEvents();
        logUnavailable("the X11 display refused raw pointer events");
        return false;
    }

    findRelativeTwins();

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

void X11PointerMonitor::setInsideOwnWindow(bool inside)
{
    m_inside = inside;
    // A move heard before the window heard the pointer come in may have
    // been the last before it leaves.
    keepLeaveHeard();
}

QHash<quint16, quint16> X11PointerMonitor::relativeTwins(const QList<Device> &pointers)
{
    static const QByteArray absolute = "xwayland-pointer:";
    static const QByteArray relative = "xwayland-relative-pointer:";
    QHash<QByteArray, quint16> relativeBySeat;
    for (const Device &device : pointers) {
        if (device.name.startsWith(relative))
            relativeBySeat.insert(device.name.mid(relative.size()), device.id);
    }
    QHash<quint16, quint16> twins;
    for (const Device &device : pointers) {
        if (!device.name.startsWith(absolute))
            continue;
        const quint16 twin = relativeBySeat.value(device.name.mid(absolute.size()));
        if (twin != 0)
            twins.insert(device.id, twin);
    }
    return twins;
}

void X11PointerMonitor::findRelativeTwins()
{
    m_relativeTwins.clear();
    m_leaveAtRisk = 0;
    if (!m_queries || xcb_connection_has_error(m_queries))
        return;
    const Reply<xcb_input_xi_query_device_reply_t> reply = take(m_queries, xcb_input_xi_query_device_reply,
        xcb_input_xi_query_device(m_queries, XCB_INPUT_DEVICE_ALL));
    if (!reply)
        return;
    QList<Device> pointers;
    for (xcb_input_xi_device_info_iterator_t it = xcb_input_xi_query_device_infos_iterator(reply.get());
         it.rem > 0; xcb_input_xi_device_info_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER)
            continue;
        pointers.append({it.data->deviceid,
            QByteArray(
                xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data))});
    }
    m_relativeTwins = relativeTwins(pointers);
}

void X11PointerMonitor::keepLeaveHeard()
{
    if (!m_inside || m_leaveAtRisk == 0 || !m_events || !m_queries || xcb_connection_has_error(m_queries))
        return;
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(m_queries, &xcb_input_id);
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(m_queries, &g_xtest);
    if (!input || !input->present || !test || !test->present)
        return;
    moveByNothing(m_queries, input->first_event, std::exchange(m_leaveAtRisk, 0));
    if (!std::exchange(m_nudgeLogged, true)) {
        qCInfo(lcShell,
            "Brevane pointer: XWayland hears this compositor's moves without relative motion; "
            "a move of nothing follows them over Brevane's windows, so that the pointer leaving "
            "for a Wayland window is heard");
    }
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
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            findRelativeTwins();
            continue;
        }
        if (generic->event_type != XCB_INPUT_RAW_MOTION && generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS
            && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
            continue;
        // Raw motion and raw buttons share their layout up to the device that made them.
        const auto *button = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event.get());
        m_leaveAtRisk = m_relativeTwins.value(button->sourceid);
        if (generic->event_type == XCB_INPUT_RAW_MOTION) {
            moved = true;
            continue;
        }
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
    keepLeaveHeard();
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
    m_leaveAtRisk = 0;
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
