/*
 * Declares the X11 source of workspace events, which starts following the root window on
 * construction and needs no separate start call.
 */
#pragma once

#include "platform/desktop/workspace_events.h"

#include <QByteArray>

#include <cstdint>

struct xcb_connection_t;
class QSocketNotifier;

namespace brevane {

class X11WorkspaceEvents final : public WorkspaceEvents
{
    Q_OBJECT

public:
    // `displayName` empty: the display in DISPLAY.
    explicit X11WorkspaceEvents(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11WorkspaceEvents() override;
    Q_DISABLE_COPY_MOVE(X11WorkspaceEvents)

    [[nodiscard]] bool isConnected() const { return m_notifier != nullptr; }

private:
    void readEvents();
    void disconnectFromDisplay();

    // Owned. Stays set after the display is lost; the destructor releases it.
    xcb_connection_t *m_connection = nullptr;
    // Null whenever nothing is followed, even if m_connection is set; isConnected() relies on
    // this.
    QSocketNotifier *m_notifier = nullptr;
    uint32_t m_currentDesktopAtom = 0;
    uint32_t m_activeWindowAtom = 0;
};

} // namespace brevane
