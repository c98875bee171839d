#include "platform/pointer/drag_pasteboard_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace brevane {

namespace {

using Xcb::Reply;
using Xcb::take;

constexpr std::array<const char *, X11DragPasteboard::atomCount> kAtomNames = {"XdndSelection",
    "XdndTypeList", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndAware",
    "text/uri-list"};

// The protocol version the listening window speaks.
constexpr quint32 kXdndVersion = 5;

// Drag sources list a handful of types; a longer list is read only this far.
constexpr quint32 kMaxTypes = 256;

// The bit of an "XdndEnter" saying that the source offers more types than the
// message holds, all listed in its "XdndTypeList".
constexpr quint32 kMoreThanThreeTypes = 0x1;

// Enough for every drag that can begin while one press waits to be heard.
constexpr std::size_t kTakesRemembered = 16;

// The server's clock counts milliseconds in 32 bits and wraps after 49 days:
// of two moments close together, the earlier is the one the other lies
// less than half a wrap after.
bool isEarlier(quint32 moment, quint32 than)
{
    return qint32(moment - than) < 0;
}

// Desktop coordinates in root-window pixels: Qt keeps a screen's corner where
// the window system puts it and scales only the extent.
QRect rootPixels(const QRectF &area)
{
    if (area.isEmpty())
        return {};
    QPointF corner;
    qreal ratio = 1.0;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::screenAt(area.center().toPoint())) {
            corner = screen->geometry().topLeft();
            ratio = screen->devicePixelRatio();
        }
    }
    return QRectF(corner + (area.topLeft() - corner) * ratio, area.size() * ratio).toAlignedRect();
}

} // namespace

// Sees the client messages Qt reads for this application's windows, and lets
// Qt handle every one of them as before.
class X11DragPasteboard::EnterFilter final : public QAbstractNativeEventFilter
{
public:
    explicit EnterFilter(X11DragPasteboard &pasteboard)
        : m_pasteboard(pasteboard)
    { }
    Q_DISABLE_COPY_MOVE(EnterFilter)
    ~EnterFilter() override = default;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr * /*result*/) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type != m_pasteboard.m_atoms[xdndEnter] || client->format != 32)
            return false;
        std::array<quint32, 5> data = {};
        std::copy_n(std::begin(client->data.data32), data.size(), data.begin());
        m_pasteboard.enterReceived(data);
        return false;
    }

private:
    X11DragPasteboard &m_pasteboard;
};

X11DragPasteboard::X11DragPasteboard(const QByteArray &displayName)
{
    const Xcb::Display display = Xcb::connect(displayName);
    xcb_connection_t *const c = display.connection;
    m_connection = c;
    m_root = display.root;
    if (!c) {
        qCInfo(lcShell, "Brevane drag: no X11 display; file drags are not seen");
        return;
    }
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // XFixes answers nothing before a client has said which version it speaks.
    const Reply<xcb_xfixes_query_version_reply_t> version = fixes && fixes->present
        ? take(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 1, 0))
        : nullptr;
    const bool atoms = Xcb::internAtoms(c, kAtomNames, m_atoms);
    if (!version || !atoms) {
        disconnect();
        qCInfo(lcShell, "Brevane drag: no XFixes on the X11 display; file drags are not seen");
        return;
    }
    m_fixesFirstEvent = fixes->first_event;
    xcb_xfixes_select_selection_input(c, display.root, m_atoms[xdndSelection],
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // A drag already under way when we arrive counts as the one we know of.
    const Reply<xcb_get_selection_owner_reply_t> owner =
        take(c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, m_atoms[xdndSelection]));
    follow(owner ? owner->owner : XCB_NONE);
    xcb_flush(c);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(
        m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    // Events that came in with the replies above already left the socket.
    readEvents();

    // The messages of a drag over our own windows come on Qt's connection,
    // which speaks to the same display only when no other was named.
    if (displayName.isEmpty() && QCoreApplication::instance()) {
        m_enterFilter = std::make_unique<EnterFilter>(*this);
        QCoreApplication::instance()->installNativeEventFilter(m_enterFilter.get());
    }
}

X11DragPasteboard::~X11DragPasteboard()
{
    m_enterFilter.reset();
    m_notifier.reset();
    disconnect();
}

long X11DragPasteboard::changeCount()
{
    // Whatever has arrived counts, even before the event loop got to it.
    readEvents();
    return m_changeCount;
}

long X11DragPasteboard::changeCountBefore(quint32 time)
{
    readEvents();
    long count = m_changeCount;
    for (auto taken = m_takenAt.rbegin(); taken != m_takenAt.rend() && !isEarlier(*taken, time); ++taken)
        --count;
    return count;
}

bool X11DragPasteboard::canReadFileURLs()
{
    readEvents();
    if (!m_connection || m_owner == XCB_NONE)
        return false;
    if (!m_fileURLs)
        m_fileURLs = typeListOffersFileURLs(m_owner);
    const bool answer = *m_fileURLs || m_enterFileURLs;
    // The round trip may have brought news of a newer drag, which the next
    // question will see.
    readEvents();
    return answer;
}

void X11DragPasteboard::enterReceived(const std::array<quint32, 5> &data)
{
    // The source took the selection before it sent the message, so the news
    // of a new drag is already in; reading it first keeps this message from
    // being forgotten as a previous drag's.
    readEvents();
    learnTypes(data);
}

void X11DragPasteboard::learnTypes(const std::array<quint32, 5> &enter)
{
    if (!m_connection || m_owner == XCB_NONE)
        return;
    if (enter[1] & kMoreThanThreeTypes) {
        m_enterFileURLs = typeListOffersFileURLs(enter[0]);
        return;
    }
    m_enterFileURLs = std::find(enter.begin() + 2, enter.end(), m_atoms[uriList]) != enter.end();
}

void X11DragPasteboard::listenerMessage(const std::array<quint32, 5> &data, quint32 type)
{
    // News of the drag came on this connection before the source wrote to
    // the window, so the message belongs to the drag already known.
    if (type == m_atoms[xdndEnter]) {
        learnTypes(data);
        return;
    }
    // The source waits for an answer to each position and to a drop: it is
    // told that nothing is taken here.
    xcb_client_message_event_t answer {};
    answer.response_type = XCB_CLIENT_MESSAGE;
    answer.format = 32;
    answer.window = data[0];
    answer.data.data32[0] = m_listener;
    // A status of all zeros: refused, and no rectangle to stay quiet in, so
    // every move is reported still. (Some sources read any flag as consent.)
    if (type == m_atoms[xdndPosition]) {
        answer.type = m_atoms[xdndStatus];
    } else if (type == m_atoms[xdndDrop]) {
        answer.type = m_atoms[xdndFinished];
    } else {
        return;
    }
    xcb_send_event(
        m_connection, 0, data[0], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&answer));
    xcb_flush(m_connection);
}

void X11DragPasteboard::listenOver(const QRectF &area)
{
    if (!m_connection)
        return;
    const QRect pixels = rootPixels(area);
    if (pixels.isEmpty()) {
        if (std::exchange(m_listenerShown, false)) {
            xcb_unmap_window(m_connection, m_listener);
            xcb_flush(m_connection);
        }
        return;
    }
    if (m_listenerShown && pixels == m_listenArea)
        return;
    xcb_connection_t *const c = m_connection;
    if (m_listener == XCB_NONE) {
        m_listener = xcb_generate_id(c);
        // Unmanaged, so that no window manager frames or moves it.
        const quint32 overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_listener, m_root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, m_listener, m_atoms[xdndAware], XCB_ATOM_ATOM, 32, 1, &kXdndVersion);
    }
    m_listenArea = pixels;
    // Above the notch's own window, which may lie over the same place.
    const std::array<quint32, 5> geometry = {quint32(pixels.x()), quint32(pixels.y()),
        quint32(pixels.width()), quint32(pixels.height()), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_listener,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
            | XCB_CONFIG_WINDOW_STACK_MODE,
        geometry.data());
    if (!std::exchange(m_listenerShown, true))
        xcb_map_window(c, m_listener);
    xcb_flush(c);
}

bool X11DragPasteboard::typeListOffersFileURLs(quint32 window)
{
    const Reply<xcb_get_property_reply_t> types = take(m_connection, xcb_get_property_reply,
        xcb_get_property(m_connection, 0, window, m_atoms[xdndTypeList], XCB_ATOM_ATOM, 0, kMaxTypes));
    if (!types || types->type != XCB_ATOM_ATOM || types->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(types.get()));
    const int count = xcb_get_property_value_length(types.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == m_atoms[uriList])
            return true;
    }
    return false;
}

void X11DragPasteboard::readEvents()
{
    while (m_connection) {
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        const quint8 type = event->response_type & 0x7f;
        if (type == m_fixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
            if (notify->selection != m_atoms[xdndSelection])
                continue;
            // Every drag takes the selection anew, the same source window included.
            const bool taken = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
                && notify->owner != XCB_NONE;
            if (taken) {
                ++m_changeCount;
                // The moment the server made the change, whatever time the
                // source claimed for it.
                m_takenAt.push_back(notify->timestamp);
                if (m_takenAt.size() > kTakesRemembered)
                    m_takenAt.pop_front();
            }
            follow(taken ? notify->owner : XCB_NONE);
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
            if (m_listener == XCB_NONE || message->window != m_listener || message->format != 32)
                continue;
            std::array<quint32, 5> data = {};
            std::copy_n(std::begin(message->data.data32), data.size(), data.begin());
            listenerMessage(data, message->type);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            // A source may write its type list only after taking the selection.
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (notify->window == m_owner && notify->atom == m_atoms[xdndTypeList])
                m_fileURLs.reset();
        }
        // Errors about an owner window that has gone already say nothing new.
    }
    if (m_connection && xcb_connection_has_error(m_connection)) {
        disconnect();
        if (!std::exchange(m_lossLogged, true))
            qCWarning(lcShell, "Brevane drag: the X11 display went away; file drags are no longer seen");
    }
}

void X11DragPasteboard::follow(quint32 owner)
{
    m_fileURLs.reset();
    m_enterFileURLs = false;
    if (owner == m_owner)
        return;
    const quint32 none = XCB_EVENT_MASK_NO_EVENT;
    const quint32 properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (m_owner != XCB_NONE)
        xcb_change_window_attributes(m_connection, m_owner, XCB_CW_EVENT_MASK, &none);
    m_owner = owner;
    if (m_owner != XCB_NONE)
        xcb_change_window_attributes(m_connection, m_owner, XCB_CW_EVENT_MASK, &properties);
    xcb_flush(m_connection);
}

void X11DragPasteboard::disconnect()
{
    if (m_notifier) {
        // Possibly inside the notifier's own signal: it goes once that returns.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_owner = XCB_NONE;
    m_fileURLs.reset();
    m_enterFileURLs = false;
    // The window went with the connection.
    m_listener = XCB_NONE;
    m_listenerShown = false;
}

} // namespace brevane
