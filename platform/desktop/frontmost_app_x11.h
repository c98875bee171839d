#pragma once

#include "platform/desktop/frontmost_app.h"

#include <QByteArray>

struct xcb_connection_t;

namespace brevane {

// The X11 form: the active window from the window manager's _NET_ACTIVE_WINDOW on the root window, an
// application from the window's _GTK_APPLICATION_ID, else the class part of its WM_CLASS. Holds its
// own connection to the display for its whole life; main thread.
class X11FrontmostApp final : public FrontmostApp
{
public:
    // Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11FrontmostApp(const QByteArray &displayName = {});
    ~X11FrontmostApp() override;
    Q_DISABLE_COPY_MOVE(X11FrontmostApp)

    [[nodiscard]] bool isConnected() const { return m_connected; }

    [[nodiscard]] std::optional<QString> frontmostApplication() override;
    [[nodiscard]] std::optional<QString> applicationOfWindow(quint32 window) override;

private:
    void tellUnknownOnce();

    enum Atom {
        netActiveWindow,
        gtkApplicationID,
        utf8String,
        atomCount,
    };

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_atoms[atomCount] = {};
    bool m_connected = false;
    bool m_toldUnknown = false;
};

} // namespace brevane
