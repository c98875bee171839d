#pragma once

#include "platform/screens/window_list.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

struct xcb_connection_t;

namespace brevane {

// The X11 window list, as an EWMH window manager keeps it: every managed
// client of _NET_CLIENT_LIST_STACKING that is viewable and not hidden, with its
// geometry in root coordinates, _NET_WM_PID (0 when the client sets none, so
// it never passes for this process) and _NET_WM_WINDOW_OPACITY. Desktop
// windows are left out, as desktop elements are; docks sit on a layer of their
// own; every other window, and any window in the _NET_WM_STATE_FULLSCREEN
// state, is an ordinary application window (layer 0).
//
// Holds its own connection to the display for its whole life; main thread.
class X11WindowList final : public WindowList
{
public:
    // Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11WindowList(const QByteArray &displayName = {});
    ~X11WindowList() override;
    Q_DISABLE_COPY_MOVE(X11WindowList)

    // The display answered when the list was made.
    [[nodiscard]] bool isConnected() const { return m_connected; }

    // Empty without a connection, without a window manager's client list, or
    // once the display has gone away (logged the first time).
    [[nodiscard]] QList<FullScreenCover::Window> windows() override;

    // The layer of docks and panels: anything but the application windows' 0.
    static constexpr int kDockLayer = 20;

    enum Atom {
        clientListStacking,
        wmState,
        wmStateFullscreen,
        wmStateHidden,
        wmPid,
        wmWindowType,
        wmWindowTypeDesktop,
        wmWindowTypeDock,
        wmWindowOpacity,
        atomCount,
    };

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    std::array<quint32, atomCount> m_atoms = {};
    bool m_connected = false;
    bool m_lossLogged = false;
};

} // namespace brevane
