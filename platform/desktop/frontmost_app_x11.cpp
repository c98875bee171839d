/*
 * Asks the X server which application a window belongs to. The constructor opens one connection
 * and interns the atoms; unless both succeed, the queries answer nullopt. frontmostApplication()
 * reads the active window from the root window and hands it to applicationOfWindow(), which climbs
 * from there towards the root until a window names its application. Each property read waits for
 * the server's reply.
 */
#include "platform/desktop/frontmost_app_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QList>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <xcb/xcb.h>

namespace brevane {

namespace {

// In the order of the header's Atom enum, because m_atoms is indexed by it: the second name here
// is read back as m_atoms[gtkApplicationID]. A new atom goes in at the same place in both.
constexpr std::array<const char *, 3> kAtomNames = {
    "_NET_ACTIVE_WINDOW", "_GTK_APPLICATION_ID", "UTF8_STRING"};

// Identifiers are short; a longer property is cut, not refused (in 32-bit units).
constexpr quint32 kMaxPropertyUnits = 256;
// A terminal's drawing area sits a level or two inside its top-level window.
constexpr int kMaxAncestors = 8;

using Xcb::Reply;
using Xcb::take;

// Reads from the start of the property and leaves it in place (the first 0 is "do not delete").
// The limit of 256 units of 4 bytes gives at most 1024 bytes.
Reply<xcb_get_property_reply_t> property(
    xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    return take(connection, xcb_get_property_reply,
        xcb_get_property(connection, 0, window, name, type, 0, kMaxPropertyUnits));
}

// Empty when there is no reply or the property has another type or width; a property the window
// lacks comes back with type None and so ends here too. The view points into the reply and must
// not outlive it.
QByteArrayView bytes8(const xcb_get_property_reply_t *reply, xcb_atom_t type)
{
    if (!reply || reply->type != type || reply->format != 8)
        return {};
    return QByteArrayView(
        static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

} // namespace

X11FrontmostApp::X11FrontmostApp(const QByteArray &displayName)
{
    const Xcb::Display display = Xcb::connect(displayName);
    m_connection = display.connection;
    if (!m_connection)
        return;
    m_root = display.root;
    m_connected = Xcb::internAtoms(m_connection, kAtomNames, m_atoms);
}

X11FrontmostApp::~X11FrontmostApp()
{
    // Tests the connection, not m_connected: when only the atoms failed, there is still a
    // connection to close.
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<QString> X11FrontmostApp::frontmostApplication()
{
    // An xcb connection that has failed stays failed, so after losing the server each later query
    // ends here.
    if (!m_connected || xcb_connection_has_error(m_connection))
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> active =
        property(m_connection, m_root, m_atoms[netActiveWindow], XCB_ATOM_WINDOW);
    // The value is read as one 32-bit window id below, so it must hold at least 4 bytes; an absent
    // property has none.
    if (!active || active->type != XCB_ATOM_WINDOW || active->format != 32
        || xcb_get_property_value_length(active.get()) < 4) {
        tellUnknownOnce();
        return std::nullopt;
    }
    const quint32 window = *static_cast<const quint32 *>(xcb_get_property_value(active.get()));
    if (window == XCB_WINDOW_NONE) {
        tellUnknownOnce();
        return std::nullopt;
    }
    return applicationOfWindow(window);
}

void X11FrontmostApp::tellUnknownOnce()
{
    // Under XWayland the active window is none whenever a Wayland window has the focus, which can
    // be most of the time: one line says it.
    if (std::exchange(m_toldUnknown, true))
        return;
    qCInfo(lcPlatform).noquote() << QStringLiteral(
        "Brevane: the application in front can't be known: the desktop names no active X11 window (as "
        "under Wayland while a Wayland window has the focus); what depends on it acts as if none were in "
        "front");
}

std::optional<QString> X11FrontmostApp::applicationOfWindow(quint32 window)
{
    if (!m_connected || xcb_connection_has_error(m_connection) || window == XCB_WINDOW_NONE)
        return std::nullopt;
    // Level 0 is the window itself, so at most nine windows are asked: it and eight around it. The
    // root is not asked, as it stands for no application.
    for (int level = 0; level <= kMaxAncestors && window != m_root; ++level) {
        const Reply<xcb_get_property_reply_t> gtk =
            property(m_connection, window, m_atoms[gtkApplicationID], m_atoms[utf8String]);
        if (const QByteArrayView id = bytes8(gtk.get(), m_atoms[utf8String]); !id.isEmpty())
            return QString::fromUtf8(id);
        // WM_CLASS is the instance name and the class name, each ended by a NUL, in Latin-1.
        const Reply<xcb_get_property_reply_t> wmClass =
            property(m_connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (const QByteArrayView names = bytes8(wmClass.get(), XCB_ATOM_STRING); !names.isEmpty()) {
            // For "xterm\0XTerm\0" the first NUL is at 5, the rest is "XTerm\0", and cutting that
            // at its own NUL leaves "XTerm". Without a first NUL there is no class part, and the
            // search moves on to the parent.
            const qsizetype end = names.indexOf('\0');
            if (end >= 0) {
                QByteArrayView className = names.sliced(end + 1);
                // A property cut at the size limit may lack the closing NUL; the rest is then
                // taken whole.
                if (const qsizetype nul = className.indexOf('\0'); nul >= 0)
                    className = className.first(nul);
                if (!className.isEmpty())
                    return QString::fromLatin1(className);
            }
        }
        const Reply<xcb_query_tree_reply_t> tree =
            take(m_connection, xcb_query_tree_reply, xcb_query_tree(m_connection, window));
        // There is no reply when the window has been destroyed in the meantime, which ends the
        // climb.
        if (!tree || tree->parent == XCB_WINDOW_NONE)
            return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

} // namespace brevane
