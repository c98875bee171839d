/*
 * Turns property changes on the X11 root window into the base class's two signals. The constructor
 * looks up two atoms, asks for the root's property events and hooks the connection's socket into
 * the Qt event loop. From then on readEvents() runs when data arrives. If setup fails or the
 * connection breaks there is no notifier, and the object stays silent.
 */
#include "platform/desktop/workspace_events_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"

#include <QSocketNotifier>

#include <array>
#include <cstdlib>
#include <xcb/xcb.h>

namespace brevane {

X11WorkspaceEvents::X11WorkspaceEvents(const QByteArray &displayName, QObject *parent)
    : WorkspaceEvents(parent)
{
    const Xcb::Display display = Xcb::connect(displayName);
    m_connection = display.connection;
    const std::array<const char *, 2> names = {"_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW"};
    std::array<quint32, 2> atoms = {};
    if (!m_connection || !Xcb::internAtoms(m_connection, names, atoms)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral(
            "Brevane: no X11 display; workspace and window switches are not followed");
        return;
    }
    m_currentDesktopAtom = atoms[0];
    m_activeWindowAtom = atoms[1];
    // Only property changes of the root window: the window manager writes
    // both properties there.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, display.root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; unflushed, the event mask might never reach the server and no event
    // would come.
    xcb_flush(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WorkspaceEvents::readEvents);
}

X11WorkspaceEvents::~X11WorkspaceEvents()
{
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect closes
    // that.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11WorkspaceEvents::readEvents()
{
    bool spaceChanged = false;
    bool activated = false;
    // Drains the whole queue: xcb may read several events from the socket at once, and those left
    // in its memory would not wake the notifier again.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            spaceChanged = spaceChanged || notify->atom == m_currentDesktopAtom;
            activated = activated || notify->atom == m_activeWindowAtom;
        }
        std::free(event);
    }
    // A null from the poll means either an empty queue or a broken connection; only this check
    // tells them apart.
    if (xcb_connection_has_error(m_connection)) {
        disconnectFromDisplay();
        return;
    }
    // A burst of changes is one change to whoever re-checks the screens.
    if (spaceChanged)
        Q_EMIT activeSpaceChanged();
    if (activated)
        Q_EMIT applicationActivated();
}

// A broken socket keeps reporting itself readable, so a notifier left in place would wake the
// event loop without end.
void X11WorkspaceEvents::disconnectFromDisplay()
{
    qCInfo(lcPlatform).noquote() << QStringLiteral(
        "Brevane: the X11 display went away; workspace and window switches are no longer followed");
    delete m_notifier;
    m_notifier = nullptr;
}

} // namespace brevane
