/*
 * Builds a front-to-back list of the viewable X11 windows from the stacking list that the window
 * manager keeps on the root window. Each call to windows() asks afresh: it reads that list, sends
 * all queries for its windows in one batch, then takes the replies and filters them into rows.
 * Between calls only the connection, the root, the interned atoms and the connection flags remain.
 * windows() blocks until the replies arrive.
 */
#include "platform/screens/window_list_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <xcb/xcb.h>

namespace brevane {

namespace {

// The order must match the atom enum of X11WindowList, whose values index m_atoms.
constexpr std::array<const char *, X11WindowList::atomCount> kAtomNames = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_OPACITY",
};

// Enough for any real desktop; a property longer than this is cut, not refused.
constexpr quint32 kMaxClients = 65536;
constexpr quint32 kMaxListedAtoms = 64;

using Xcb::Reply;
using Xcb::take;

// The 32-bit items of a property reply of `type`; empty for anything else.
QList<quint32> items32(const xcb_get_property_reply_t *reply, xcb_atom_t type)
{
    QList<quint32> items;
    // A missing reply, an unset property (type None) and a mistyped one all give an empty list, so
    // callers need just one fallback.
    if (!reply || reply->type != type || reply->format != 32)
        return items;
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
    // The length is in bytes and format 32 was checked above, so 12 bytes are 3 items.
    const int count = xcb_get_property_value_length(reply) / 4;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(values[i]);
    return items;
}

xcb_get_property_cookie_t askProperty(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 length)
{
    return xcb_get_property(connection, 0, window, property, type, 0, length);
}

} // namespace

X11WindowList::X11WindowList(const QByteArray &displayName)
{
    const Xcb::Display display = Xcb::connect(displayName);
    m_connection = display.connection;
    if (!m_connection)
        return;
    m_root = display.root;
    // An open connection without its atoms is not enough: windows() returns an empty list unless
    // this succeeded.
    m_connected = Xcb::internAtoms(m_connection, kAtomNames, m_atoms);
}

X11WindowList::~X11WindowList()
{
    // xcb_connect hands out an object even when the connection failed.
    if (m_connection)
        xcb_disconnect(m_connection);
}

QList<FullScreenCover::Window> X11WindowList::windows()
{
    if (!m_connected)
        return {};
    xcb_connection_t *const c = m_connection;
    // Taken before the error check below, since waiting for this reply is what brings a broken
    // connection to light.
    const Reply<xcb_get_property_reply_t> stacking = take(c, xcb_get_property_reply,
        askProperty(c, m_root, m_atoms[clientListStacking], XCB_ATOM_WINDOW, kMaxClients));
    // A connection that broke stays broken: say so once and answer with nothing.
    if (xcb_connection_has_error(c)) {
        if (!std::exchange(m_lossLogged, true))
            qCWarning(
                lcSurface, "Brevane: the X11 display went away; full-screen windows are no longer detected");
        return {};
    }
    const QList<quint32> clients = items32(stacking.get(), XCB_ATOM_WINDOW);

    // Every question for every window goes out before the first answer is
    // read: one round trip for the whole list.
    struct Asked
    {
        // The cookies of one window's requests; each stands for a reply still to be taken.
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t type;
        xcb_get_property_cookie_t opacity;
    };
    QList<Asked> asked;
    asked.reserve(clients.size());
    for (const quint32 window : clients) {
        asked.append({
            .window = window,
            .attributes = xcb_get_window_attributes(c, window),
            .geometry = xcb_get_geometry(c, window),
            .position = xcb_translate_coordinates(c, window, m_root, 0, 0),
            .state = askProperty(c, window, m_atoms[wmState], XCB_ATOM_ATOM, kMaxListedAtoms),
            .pid = askProperty(c, window, m_atoms[wmPid], XCB_ATOM_CARDINAL, 1),
            .type = askProperty(c, window, m_atoms[wmWindowType], XCB_ATOM_ATOM, kMaxListedAtoms),
            .opacity = askProperty(c, window, m_atoms[wmWindowOpacity], XCB_ATOM_CARDINAL, 1),
        });
    }

    QList<FullScreenCover::Window> rows;
    // The client list runs bottom to top; the window list reads front to back.
    for (auto it = asked.crbegin(); it != asked.crend(); ++it) {
        // All seven replies are taken before any window is skipped, so none is left queued in the
        // connection.
        const Reply<xcb_get_window_attributes_reply_t> attributes =
            take(c, xcb_get_window_attributes_reply, it->attributes);
        const Reply<xcb_get_geometry_reply_t> geometry = take(c, xcb_get_geometry_reply, it->geometry);
        const Reply<xcb_translate_coordinates_reply_t> position =
            take(c, xcb_translate_coordinates_reply, it->position);
        const Reply<xcb_get_property_reply_t> state = take(c, xcb_get_property_reply, it->state);
        const Reply<xcb_get_property_reply_t> pid = take(c, xcb_get_property_reply, it->pid);
        const Reply<xcb_get_property_reply_t> type = take(c, xcb_get_property_reply, it->type);
        const Reply<xcb_get_property_reply_t> opacity = take(c, xcb_get_property_reply, it->opacity);

        // A window that went away, or is not on screen now (minimised, on
        // another desktop), is not in the list of on-screen windows.
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QList<quint32> states = items32(state.get(), XCB_ATOM_ATOM);
        // Catches windows marked hidden that are still mapped, which the map state check lets
        // through.
        if (states.contains(m_atoms[wmStateHidden]))
            continue;
        const QList<quint32> types = items32(type.get(), XCB_ATOM_ATOM);
        // A desktop window is the background, often as large as the screen, so it is left out even
        // when it is viewable.
        if (types.contains(m_atoms[wmWindowTypeDesktop]))
            continue;

        FullScreenCover::Window row;
        const bool fullScreen = states.contains(m_atoms[wmStateFullscreen]);
        // A dock that is full screen counts as an ordinary window on layer 0; any other dock gets
        // kDockLayer.
        row.layer = types.contains(m_atoms[wmWindowTypeDock]) && !fullScreen ? kDockLayer : 0;
        row.bounds = QRectF(position->dst_x, position->dst_y, geometry->width, geometry->height);
        const QList<quint32> pids = items32(pid.get(), XCB_ATOM_CARDINAL);
        // 0 stands for a window that does not tell its process.
        row.ownerPID = pids.isEmpty() ? 0 : static_cast<qint32>(pids.first());
        const QList<quint32> opacities = items32(opacity.get(), XCB_ATOM_CARDINAL);
        // The property scales opacity over the full 32-bit range: 4294967295 is 1.0, 2147483648
        // about 0.5 and 0 fully transparent. A window that does not set it is opaque.
        row.alpha =
            opacities.isEmpty() ? 1.0 : opacities.first() / double(std::numeric_limits<quint32>::max());
        rows.append(row);
    }
    return rows;
}

} // namespace brevane
