#include "platform/overlay/overlay_windows_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace brevane {

namespace {

using Xcb::Reply;
using Xcb::take;

// Qt's own connection, on which its windows were made; null off X11.
xcb_connection_t *qtConnection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Qt's connection when it offers SHAPE with input regions (version 1.1).
xcb_connection_t *shapeConnection()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return nullptr;
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present ? c : nullptr;
}

std::vector<xcb_rectangle_t> rectangles(const QRegion &area)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &rect : area) {
        rects.push_back(
            {int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())});
    }
    return rects;
}

void setRegion(xcb_connection_t *c, xcb_window_t window, xcb_shape_kind_t kind,
    const std::vector<xcb_rectangle_t> &rects)
{
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
        uint32_t(rects.size()), rects.data());
}

bool letsPointerThrough(const QWindow &window)
{
    return window.flags().testFlag(Qt::WindowTransparentForInput);
}

} // namespace

X11OverlayWindows::X11OverlayWindows(const QByteArray &displayName, QObject *parent)
    : OverlayWindows(parent)
{
    const Xcb::Display display = Xcb::connect(displayName);
    xcb_connection_t *const c = display.connection;
    m_connection = c;
    if (!c) {
        qCInfo(lcShell, "Brevane overlay: no X11 display; windows are never shaped");
        return;
    }
    const QByteArray xwayland = "XWAYLAND";
    const Reply<xcb_query_extension_reply_t> xwaylandExtension = take(c, xcb_query_extension_reply,
        xcb_query_extension(c, uint16_t(xwayland.size()), xwayland.constData()));
    // Xwayland offers its extension from version 23.1 on; every version names its outputs after itself.
    m_xwayland = xwaylandExtension && xwaylandExtension->present;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        m_xwayland = m_xwayland || std::any_of(screens.begin(), screens.end(), [](const QScreen *screen) {
            return screen->name().startsWith(QLatin1String("XWAYLAND"));
        });
    }
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // XFixes answers nothing before a client has said which version it speaks.
    const Reply<xcb_xfixes_query_version_reply_t> version = fixes && fixes->present
        ? take(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 1, 0))
        : nullptr;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(display.screen);
    const std::array<const char *, 1> names = {name.constData()};
    std::array<quint32, 1> atoms = {};
    if (!version || !Xcb::internAtoms(c, names, atoms)) {
        disconnect();
        qCInfo(lcShell, "Brevane overlay: no XFixes on the X11 display; windows are never shaped");
        return;
    }
    m_selection = atoms[0];
    m_fixesFirstEvent = fixes->first_event;
    xcb_xfixes_select_selection_input(c, display.root, m_selection,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the watch began, so no change between the two is missed.
    const Reply<xcb_get_selection_owner_reply_t> owner =
        take(c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, m_selection));
    m_compositing = owner && owner->owner != XCB_NONE;
    qCInfo(lcShell, "Brevane overlay: %s",
        m_compositing ? "a compositing manager draws the screen"
                      : "no compositing manager; panels are shaped");
    if (m_xwayland)
        qCInfo(lcShell, "Brevane overlay: XWayland; the panels take the pointer wherever they draw");

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Events that came in with the replies above already left the socket.
    readEvents();
}

X11OverlayWindows::~X11OverlayWindows()
{
    m_notifier.reset();
    disconnect();
}

void X11OverlayWindows::readEvents()
{
    while (m_connection) {
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        const quint8 type = event->response_type & 0x7f;
        if (type != m_fixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
        if (notify->selection != m_selection)
            continue;
        // A compositor that ends (or crashes) gives the selection up with its window or its connection.
        setCompositing(
            notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE);
    }
    if (m_connection && xcb_connection_has_error(m_connection)) {
        disconnect();
        if (!std::exchange(m_lossLogged, true))
            qCWarning(
                lcShell, "Brevane overlay: the X11 display went away; compositor changes are no longer seen");
    }
}

void X11OverlayWindows::setCompositing(bool compositing)
{
    if (m_compositing == compositing)
        return;
    m_compositing = compositing;
    qCInfo(lcShell, "Brevane overlay: %s",
        compositing ? "a compositing manager started; panels are unshaped"
                    : "the compositing manager stopped; panels are shaped");
    Q_EMIT compositingChanged();
}

void X11OverlayWindows::setShape(QWindow &window, const QRegion &area)
{
    xcb_connection_t *c = shapeConnection();
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    const std::vector<xcb_rectangle_t> rects = rectangles(area);
    setRegion(c, id, XCB_SHAPE_SK_BOUNDING, rects);
    // The server clips input to the bounding region anyway; the input region
    // is written too so that it says the same, except where Qt keeps it empty
    // for a window that lets the pointer through (and Qt rewrites it whenever
    // that changes, still clipped by the bounding region).
    setRegion(
        c, id, XCB_SHAPE_SK_INPUT, letsPointerThrough(window) ? std::vector<xcb_rectangle_t> {} : rects);
    xcb_flush(c);
}

void X11OverlayWindows::clearShape(QWindow &window)
{
    xcb_connection_t *c = shapeConnection();
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    if (letsPointerThrough(window))
        setRegion(c, id, XCB_SHAPE_SK_INPUT, {});
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    xcb_flush(c);
}

void X11OverlayWindows::withdraw(QWindow &window)
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window.isVisible())
        return;
    // Qt hears the unmapping as the window being covered, and draws no
    // frames for it until it is back.
    xcb_unmap_window(c, xcb_window_t(window.winId()));
    xcb_flush(c);
}

void X11OverlayWindows::restore(QWindow &window)
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window.isVisible())
        return;
    // Mapped again, it is exposed again and draws; a compositor reads its
    // input shape anew as it maps.
    xcb_map_window(c, xcb_window_t(window.winId()));
    xcb_flush(c);
}

void X11OverlayWindows::takeKeyboard(QWindow &window)
{
    if (xcb_connection_t *c = qtConnection()) {
        const auto id = quint32(window.winId());
        const Reply<xcb_get_input_focus_reply_t> focus =
            take(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
        // None and PointerRoot are no window to return to.
        if (focus && focus->focus != id && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT)
            m_lenders[id] = focus->focus;
    }
    // Qt sets the input focus itself for a window the window manager does not
    // manage, with the time of the click that asked for it.
    window.requestActivate();
}

void X11OverlayWindows::returnKeyboard(QWindow &window)
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return;
    const auto id = quint32(window.winId());
    const auto lent = m_lenders.find(id);
    quint32 lender = lent == m_lenders.end() ? quint32(XCB_NONE) : lent->second;
    if (lent != m_lenders.end())
        m_lenders.erase(lent);
    const Reply<xcb_get_input_focus_reply_t> focus =
        take(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
    if (!focus || focus->focus != id)
        return;
    if (lender != XCB_NONE) {
        const Reply<xcb_get_window_attributes_reply_t> attributes =
            take(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, lender));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            lender = XCB_NONE;
    }
    // With no window to return to, the keyboard follows the pointer and the
    // window manager picks a window as it does when a focused window closes.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT,
        lender != XCB_NONE ? lender : quint32(XCB_INPUT_FOCUS_POINTER_ROOT), XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11OverlayWindows::disconnect()
{
    if (m_notifier) {
        // Possibly inside the notifier's own signal: it goes once that returns.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

} // namespace brevane
