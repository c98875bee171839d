#include "platform/desktop/workspace_events_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_reply.h"

#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace brevane {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const Xcb::Reply<xcb_intern_atom_reply_t> reply = Xcb::take(
        connection, xcb_intern_atom_reply, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

X11WorkspaceEvents::X11WorkspaceEvents(const QByteArray &displayName, QObject *parent)
    : WorkspaceEvents(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral(
            "Brevane: no X11 display; workspace and window switches are not followed");
        return;
    }
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    m_currentDesktopAtom = internAtom(m_connection, "_NET_CURRENT_DESKTOP");
    m_activeWindowAtom = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    // Only property changes of the root window: the window manager writes
    // both properties there.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WorkspaceEvents::readEvents);
}

X11WorkspaceEvents::~X11WorkspaceEvents()
{
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11WorkspaceEvents::readEvents()
{
    bool spaceChanged = false;
    bool activated = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            spaceChanged = spaceChanged || notify->atom == m_currentDesktopAtom;
            activated = activated || notify->atom == m_activeWindowAtom;
        }
        std::free(event);
    }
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

void X11WorkspaceEvents::disconnectFromDisplay()
{
    qCInfo(lcPlatform).noquote() << QStringLiteral(
        "Brevane: the X11 display went away; workspace and window switches are no longer followed");
    delete m_notifier;
    m_notifier = nullptr;
}

} // namespace brevane
