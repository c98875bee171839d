#pragma once

#include "core/surface/top_strip.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
class QSocketNotifier;

namespace brevane {

// What the window manager of an X11 display (XWayland's too) tells of the strips it keeps along the
// screens' edges: the per-monitor work areas (_GTK_WORKAREAS_D<n>), the struts of the windows that
// reserve one (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT) and the work area (_NET_WORKAREA) of the current
// desktop. Holds its own connection and watches those properties: the root window's, and each
// managed window's struts. Main thread.
class X11TopStrips final : public QObject
{
    Q_OBJECT

public:
    // `displayName` empty: the display in DISPLAY.
    explicit X11TopStrips(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11TopStrips() override;
    Q_DISABLE_COPY_MOVE(X11TopStrips)

    [[nodiscard]] bool isConnected() const { return m_notifier != nullptr; }

    // As the display tells it now; nothing reserved without a connection.
    [[nodiscard]] TopStrip::Reserved reserved();

Q_SIGNALS:
    // Any of those properties changed, a window with struts came or went included. A burst of
    // changes read at once is one signal.
    void changed();

private:
    enum Atom {
        netWorkArea,
        netCurrentDesktop,
        netClientList,
        netWmStrut,
        netWmStrutPartial,
        atomCount,
    };

    void readEvents();
    void watchClients(const QList<uint32_t> &clients);
    [[nodiscard]] QList<uint32_t> cardinals(uint32_t window, uint32_t property, uint32_t type);
    [[nodiscard]] uint32_t monitorWorkAreasAtom(uint32_t desktop);

    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    uint32_t m_root = 0;
    uint32_t m_atoms[atomCount] = {};
    // The current desktop's _GTK_WORKAREAS_D<n> and its n, interned when the desktop changes.
    uint32_t m_monitorWorkAreas = 0;
    uint32_t m_monitorWorkAreasDesktop = UINT32_MAX;
    QList<uint32_t> m_watchedClients;
};

} // namespace brevane
