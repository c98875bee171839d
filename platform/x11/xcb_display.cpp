/*
 * Opens an X display together with the root window of its default screen, and turns atom names
 * into the server's numbers for them.
 */
#include "platform/x11/xcb_display.h"

#include "platform/x11/xcb_reply.h"

#include <cstring>
#include <vector>

namespace brevane::Xcb {

Display connect(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The list can only be walked: for screen 1 of two, one step leaves rem at 1. A number
        // past the end leaves it at 0, and the connection is closed below.
        for (int i = 0; i < screenNumber && roots.rem > 0; ++i)
            xcb_screen_next(&roots);
        if (roots.rem > 0)
            return {connection, roots.data->root, screenNumber};
    }
    xcb_disconnect(connection);
    return {};
}

bool internAtoms(xcb_connection_t *connection, std::span<const char *const> names, std::span<quint32> atoms)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char *name : names)
        cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
    bool complete = true;
    for (size_t i = 0; i < cookies.size(); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply = take(connection, xcb_intern_atom_reply, cookies[i]);
        // A miss does not end the loop, so the remaining replies are still taken. A name without a
        // slot in atoms counts as a miss.
        if (reply && i < atoms.size())
            atoms[i] = reply->atom;
        else
            complete = false;
    }
    return complete;
}

} // namespace brevane::Xcb
