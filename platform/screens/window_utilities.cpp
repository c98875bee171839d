/*
 * Moves windows to the current virtual desktop or the pointer's screen, and reports that they
 * can't be hidden from screen capture. bringToCurrentDesktop compares two EWMH properties, read
 * through internAtom and cardinal, and then either asks the window manager for the move or
 * rewrites the window's own property. placeOnPointerScreen hands the screens and the pointer to
 * WindowPlacement in bottom-left coordinates and turns the answer back into Qt's top-left ones.
 * Nothing is remembered between calls.
 */
#include "platform/screens/window_utilities.h"

#include "core/surface/window_placement.h"
#include "platform/logging/logging.h"
#include "platform/screens/screens.h"
#include "platform/x11/xcb_reply.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <array>
#include <optional>
#include <xcb/xcb.h>

namespace brevane::WindowUtilities {
namespace {

// Index of the screen Qt calls `qtScreen` among `screens`.
std::optional<qsizetype> indexOf(const QList<Screen> &screens, const QScreen *qtScreen)
{
    if (!qtScreen)
        return std::nullopt;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // The name is the only link between the two lists; a Qt screen missing from `screens`
        // gives none, and the caller tries its next choice.
        if (screens[i].name == qtScreen->name())
            return i;
    }
    return std::nullopt;
}

// A window on every desktop, in _NET_WM_DESKTOP.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // The 0 for only_if_exists makes the server create an unknown atom, so XCB_ATOM_NONE means the
    // request failed, not that the window manager lacks the property.
    const Xcb::Reply<xcb_intern_atom_reply_t> reply = Xcb::take(
        c, xcb_intern_atom_reply, xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<quint32> cardinal(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const Xcb::Reply<xcb_get_property_reply_t> reply = Xcb::take(
        c, xcb_get_property_reply, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1));
    // A property that isn't set comes back with format 0, and one of another type without value
    // bytes. Both give none, so the read below has its 4 bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

} // namespace

void bringToCurrentDesktop(QWindow &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    // winId() would create a native window for a QWindow that has none yet, so the handle is
    // tested before it is called.
    if (!c || !window.handle())
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t currentDesktop = internAtom(c, "_NET_CURRENT_DESKTOP");
    const xcb_atom_t wmDesktop = internAtom(c, "_NET_WM_DESKTOP");
    if (currentDesktop == XCB_ATOM_NONE || wmDesktop == XCB_ATOM_NONE)
        return;
    const std::optional<quint32> current = cardinal(c, root, currentDesktop);
    const std::optional<quint32> on = cardinal(c, id, wmDesktop);
    if (!current || !on || *on == *current || *on == kAllDesktops)
        return;
    if (window.isVisible()) {
        // A mapped window is moved by asking the window manager; source 1: an application.
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = wmDesktop;
        message.data.data32[0] = *current;
        message.data.data32[1] = 1;
        // Sent to the root window with the substructure masks, which is where a window manager
        // listens; `message.window` names the window to move.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
    } else {
        // A hidden one keeps the desktop it was last on, which the window manager reads as it maps.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmDesktop, XCB_ATOM_CARDINAL, 32, 1, &*current);
    }
    // xcb buffers requests, so without the flush the change could still be waiting here when the
    // caller shows the window.
    xcb_flush(c);
}

void placeOnPointerScreen(QWindow &window, const Screens &screens)
{
    const QList<Screen> list = screens.screens();
    if (list.isEmpty())
        return;
    // Qt's global coordinates have their origin at the top left of the
    // virtual desktop; AppKit frames at the bottom left of the primary screen.
    const QPointF primaryTopLeft = list.first().nativeFrame.topLeft();
    const double primaryHeight = screens.primaryHeight();
    // Flips y around the primary screen's height: with a height of 1080 and the primary's top left
    // at (0, 0), Qt's (100, 200) becomes (100, 880).
    const auto toAppKit = [&](const QPointF &qt) {
        return QPointF(qt.x() - primaryTopLeft.x(), primaryHeight - (qt.y() - primaryTopLeft.y()));
    };

    // Filled in the order of `list`, so that an index from indexOf is valid in both.
    QList<WindowPlacement::ScreenFrames> frames;
    frames.reserve(list.size());
    for (const Screen &screen : list)
        frames.append({screen.geometry.frame, screen.geometry.visibleFrame});

    const QWindow *focused = QGuiApplication::focusWindow();
    std::optional<qsizetype> main = indexOf(list, focused ? focused->screen() : nullptr);
    if (!main)
        main = indexOf(list, QGuiApplication::primaryScreen());

    const auto origin = WindowPlacement::origin(
        frames, toAppKit(QCursor::pos()), indexOf(list, window.screen()), main, window.width());
    if (!origin)
        return;
    // The AppKit origin is the window's bottom left; Qt positions its top left.
    const double top = primaryHeight - (origin->y() + window.height());
    // The reverse of toAppKit, adding the primary's offset again. With a primary height of 1080,
    // an origin at y = 40 and a window 300 high, `top` is 1080 - 340 = 740.
    window.setPosition(qRound(origin->x() + primaryTopLeft.x()), qRound(top + primaryTopLeft.y()));
}

int sharingState(const QWindow &)
{
    return -1;
}

bool canHideFromCapture()
{
    return false;
}

QString hideFromCaptureLine(bool hidden)
{
    if (!canHideFromCapture())
        return QStringLiteral(
            "hide from capture unavailable: this desktop can't hide windows from screen capture");
    return hidden ? QStringLiteral("hide from capture on") : QStringLiteral("hide from capture off");
}

void privacyLog(const QString &message)
{
    qCInfo(lcPrivacy).noquote() << message;
}

} // namespace brevane::WindowUtilities
