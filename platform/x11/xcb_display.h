#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <span>

struct xcb_connection_t;

namespace brevane::Xcb {

// A connection to an X display, the root window of its default screen and
// that screen's number.
struct Display
{
    xcb_connection_t *connection = nullptr;
    quint32 root = 0;
    int screen = 0;
};

// Connects to `displayName` (empty: the display in DISPLAY). A display that
// cannot be reached, or has no screen, gives a null connection: xcb hands out
// an object even for a failed connection, and that one is closed here.
[[nodiscard]] Display connect(const QByteArray &displayName);

// Interns every name, all requests sent before the first reply is read (one
// round trip). False when any atom did not come back; `atoms` then holds
// what did.
[[nodiscard]] bool internAtoms(
    xcb_connection_t *connection, std::span<const char *const> names, std::span<quint32> atoms);

} // namespace brevane::Xcb
