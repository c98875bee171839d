#pragma once

#include "platform/overlay/overlay_windows.h"

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace brevane {

// The X11 overlay windows. A compositing manager announces itself by owning
// the selection _NET_WM_CM_S<n> of the screen it draws (n the screen number);
// XFixes reports every new owner and the owner's end, so starting or stopping
// one is seen at once, without polling. That watch holds its own connection
// to the display, read by a socket notifier.
//
// Shapes and the keyboard concern Qt's own windows, so those requests go over
// Qt's connection: the window then surely exists on the server when they
// arrive. Without Qt on X11 (offscreen tests) they do nothing but hand the
// keyboard to Qt.
//
// Main thread.
class X11OverlayWindows final : public OverlayWindows
{
    Q_OBJECT

public:
    // Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11OverlayWindows(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11OverlayWindows() override;
    Q_DISABLE_COPY_MOVE(X11OverlayWindows)

    // The display answered and offers XFixes selection notifications.
    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    [[nodiscard]] bool compositing() const override { return m_compositing; }
    void setShape(QWindow &window, const QRegion &area) override;
    void clearShape(QWindow &window) override;
    void withdraw(QWindow &window) override;
    void restore(QWindow &window) override;
    [[nodiscard]] bool inputShapesHonoured() const override { return !m_xwayland; }
    void takeKeyboard(QWindow &window) override;
    void returnKeyboard(QWindow &window) override;

private:
    void readEvents();
    void setCompositing(bool compositing);
    void disconnect();

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_selection = 0;
    quint8 m_fixesFirstEvent = 0;
    // Until the display says otherwise a compositor is assumed: an unshaped
    // window is what every desktop with one expects.
    bool m_compositing = true;
    bool m_lossLogged = false;
    // The display is XWayland's (it offers the XWAYLAND extension).
    bool m_xwayland = false;
    // For each window holding the keyboard, the window that had it before.
    std::map<quint32, quint32> m_lenders;
};

} // namespace brevane
