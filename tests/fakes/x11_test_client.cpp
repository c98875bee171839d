/*
 * A small X11 client over a single xcb connection, for tests that need windows, properties,
 * selections, messages or a look at the screen. xcb buffers requests, so the methods that change
 * something end in sync(), whose round trip makes the change visible to other clients before the
 * test goes on. The waiting methods share one event queue and discard what they did not ask for,
 * so a wait for one kind of event loses other kinds that came before it. A null m_connection means
 * there is no connection: serverTime(), selectionText() and grab() then return an empty result,
 * while the other requests need a live one.
 */
#include "tests/fakes/x11_test_client.h"

#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <iterator>
#include <poll.h>
#include <xcb/xcb.h>

namespace brevane {

using Xcb::Reply;
using Xcb::take;

namespace {

// The next event that `wanted` takes, waiting up to `ms` for it; the others are dropped.
Reply<xcb_generic_event_t> nextEvent(
    xcb_connection_t *connection, int ms, const std::function<bool(const xcb_generic_event_t &)> &wanted)
{
    // With `ms` at 0 the deadline has passed at once and the queue is not looked at, not even for
    // an event already there.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // The queue is asked before the socket: an event that xcb read along with an earlier reply
        // sits in memory, and the socket would stay silent about it.
        Reply<xcb_generic_event_t> event {xcb_poll_for_event(connection)};
        if (!event) {
            pollfd socket {xcb_get_file_descriptor(connection), POLLIN, 0};
            (void)::poll(&socket, 1, int(deadline.remainingTime()));
            // Back to the deadline check, whether the socket had data or the time ran out.
            continue;
        }
        if (wanted(*event))
            return event;
    }
    return Reply<xcb_generic_event_t> {};
}

} // namespace

X11TestClient::X11TestClient(const QByteArray &displayName)
{
    const Xcb::Display display = Xcb::connect(displayName);
    m_connection = display.connection;
    m_root = display.root;
}

X11TestClient::~X11TestClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// The 0 creates the atom when the server does not know the name, so XCB_NONE means that no reply
// came, not that the name is new.
quint32 X11TestClient::atom(const QByteArray &name)
{
    const Reply<xcb_intern_atom_reply_t> reply = take(m_connection, xcb_intern_atom_reply,
        xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()));
    return reply ? reply->atom : XCB_NONE;
}

// An input-only window has no pixels and takes depth 0, which XCB_COPY_FROM_PARENT is. The sync
// makes the window exist on the server before its id is handed to code on another connection.
quint32 X11TestClient::createWindow()
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    sync();
    return window;
}

void X11TestClient::destroyWindow(quint32 window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

// The window does not set override-redirect, so a window manager handles it. Its type, place and
// strut are set before it is mapped, because a window manager reads them when the window asks to
// be shown.
quint32 X11TestClient::createTopPanel(const QRect &area, quint32 rgb)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // 24-bit screens: the pixel is the colour.
    const quint32 background = rgb & 0xFFFFFF;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(area.x()),
        int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
    setAtomList(window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    // Where the panel asks to be, or the window manager places it as it likes (openbox: centred).
    // WM_SIZE_HINTS: flags (USPosition | USSize | PPosition | PSize), x, y, width, height, then the
    // fields it leaves unset.
    QList<quint32> hints(18, 0);
    // The four flags add up to 15. Fields without a flag count as unset, so their zeros mean
    // nothing.
    hints[0] = 1 | 2 | 4 | 8;
    hints[1] = quint32(area.x());
    hints[2] = quint32(area.y());
    hints[3] = quint32(area.width());
    hints[4] = quint32(area.height());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
        XCB_ATOM_WM_SIZE_HINTS, 32, quint32(hints.size()), hints.constData());
    // The strut is measured from the root's top edge, not from the panel's: a panel at y 10 with
    // height 32 reserves 42 rows.
    const quint32 bottom = quint32(area.y() + area.height());
    // The order is left, right, top, bottom, then a start and an end for each side. The end is
    // inclusive: a panel at x 0 and 1512 wide spans columns 0 to 1511.
    setCardinals(window, "_NET_WM_STRUT_PARTIAL",
        {0, 0, bottom, 0, 0, 0, 0, 0, quint32(area.x()), quint32(area.x() + area.width() - 1), 0, 0});
    xcb_map_window(m_connection, window);
    sync();
    return window;
}

quint32 X11TestClient::createPressTarget(const QRect &area)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The values follow the order of the mask's bits, not of the call: override-redirect comes
    // before the event mask.
    const std::array<quint32, 2> values = {1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(area.x()),
        int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values.data());
    xcb_map_window(m_connection, window);
    // A new window starts on top of its siblings, so it is lowered explicitly.
    const quint32 below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    sync();
    return window;
}

std::optional<QPoint> X11TestClient::nextPress(quint32 window, int ms)
{
    const Reply<xcb_generic_event_t> event =
        nextEvent(m_connection, ms, [window](const xcb_generic_event_t &each) {
            // The type is tested first, as the cast is valid only for a button press. The mask
            // drops the bit that marks events sent by another client.
            return (each.response_type & 0x7f) == XCB_BUTTON_PRESS
                && reinterpret_cast<const xcb_button_press_event_t *>(&each)->event == window;
        });
    if (!event)
        return std::nullopt;
    const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event.get());
    // Root coordinates, so the point does not depend on where the window lies.
    return QPoint(press->root_x, press->root_y);
}

// The count is in 32-bit elements, not bytes. Earlier values are replaced, not added to.
void X11TestClient::setCardinals(quint32 window, const QByteArray &property, const QList<quint32> &values)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32,
        quint32(values.size()), values.constData());
    sync();
}

void X11TestClient::setAtomList(quint32 window, const QByteArray &property, const QList<QByteArray> &names)
{
    QList<xcb_atom_t> atoms;
    // One round trip for each name; a name without a reply goes in as 0.
    for (const QByteArray &name : names)
        atoms.append(atom(name));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
        quint32(atoms.size()), atoms.constData());
    sync();
}

void X11TestClient::takeSelection(quint32 window, const QByteArray &selection)
{
    // The current time means the server's own clock, so the request is not turned down as older
    // than the last change of owner.
    xcb_set_selection_owner(m_connection, window, atom(selection), XCB_CURRENT_TIME);
    sync();
}

// The server handles a connection's requests in order, so the answer to this one shows that the
// earlier ones are done. The focus itself is of no interest.
void X11TestClient::sync()
{
    const Reply<xcb_get_input_focus_reply_t> reply =
        take(m_connection, xcb_get_input_focus_reply, xcb_get_input_focus(m_connection));
    Q_UNUSED(reply);
}

quint32 X11TestClient::serverTime()
{
    if (!m_connection)
        return 0;
    // The server stamps the news of a property change with its own time.
    const xcb_window_t window = xcb_generate_id(m_connection);
    const quint32 properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &properties);
    // Appending nothing leaves the property's value as it is but still counts as a change, so the
    // server sends the event.
    xcb_change_property(
        m_connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    quint32 time = 0;
    // There is no time limit: the loop ends on the event, or on the null that xcb returns once the
    // connection is broken. Other events that come meanwhile are dropped.
    while (const Reply<xcb_generic_event_t> event {xcb_wait_for_event(m_connection)}) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
        if (notify->window == window) {
            time = notify->time;
            break;
        }
    }
    xcb_destroy_window(m_connection, window);
    sync();
    return time;
}

// From root to root the coordinates stay the same; the request is made for the child in the reply,
// the root's mapped child at that point. With a window manager that reparents, this is the frame
// and not the client's own window.
quint32 X11TestClient::windowAt(QPoint root)
{
    const Reply<xcb_translate_coordinates_reply_t> reply = take(m_connection, xcb_translate_coordinates_reply,
        xcb_translate_coordinates(m_connection, m_root, m_root, qint16(root.x()), qint16(root.y())));
    return reply ? reply->child : XCB_NONE;
}

void X11TestClient::sendMessage(quint32 window, const QByteArray &type, const std::array<quint32, 5> &data)
{
    // Zeroed first, as all 32 bytes of the event go over the wire.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    std::copy(data.begin(), data.end(), std::begin(message.data.data32));
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(
        m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    sync();
}

std::optional<std::array<quint32, 5>> X11TestClient::nextMessage(const QByteArray &type, int ms)
{
    // Looked up before the wait, since the lookup needs a round trip of its own.
    const xcb_atom_t wanted = atom(type);
    const Reply<xcb_generic_event_t> event =
        nextEvent(m_connection, ms, [wanted](const xcb_generic_event_t &each) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(&each);
            return (each.response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == wanted
                && message->format == 32;
        });
    if (!event)
        return std::nullopt;
    // The format was checked in the filter, so the data can be read as five 32-bit values.
    const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event.get());
    std::array<quint32, 5> data = {};
    std::copy_n(std::begin(message->data.data32), data.size(), data.begin());
    return data;
}

std::optional<QByteArray> X11TestClient::selectionText(const QByteArray &selection, int ms)
{
    if (!m_connection)
        return std::nullopt;
    // A new window for each call: a late answer to an earlier call names another requestor and
    // cannot be taken for this one.
    const xcb_window_t window = createWindow();
    const xcb_atom_t property = atom("BREVANE_SELECTION_TEXT");
    // The owner is asked to write its text into `property` on that window and then to send the
    // notice waited for below.
    xcb_convert_selection(
        m_connection, window, atom(selection), atom("UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    const Reply<xcb_generic_event_t> event =
        nextEvent(m_connection, ms, [window](const xcb_generic_event_t &each) {
            return (each.response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<const xcb_selection_notify_event_t *>(&each)->requestor == window;
        });
    std::optional<QByteArray> text;
    // No owner, or one that cannot give text, answers with no property.
    if (event && reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property != XCB_NONE) {
        // The 1 deletes the property once it is read to its end. The limit counts 32-bit units, so
        // 1 << 20 is 4 MiB, and longer text is cut there.
        const Reply<xcb_get_property_reply_t> reply = take(m_connection, xcb_get_property_reply,
            xcb_get_property(m_connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20));
        if (reply) {
            // An empty selection gives an empty text, which differs from none. The bytes are
            // copied, as the reply is freed at the end of this block.
            text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
        }
    }
    destroyWindow(window);
    return text;
}

QImage X11TestClient::grab(const QRect &area)
{
    if (!m_connection || area.isEmpty())
        return {};
    // The server refuses an area that reaches beyond the screen, which ends in a null image here.
    const Reply<xcb_get_image_reply_t> reply = take(m_connection, xcb_get_image_reply,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
            quint16(area.width()), quint16(area.height()), ~0u));
    // 24-bit colour comes as 32 bits per pixel, little-endian BGRX: Qt's RGB32.
    if (!reply || reply->depth != 24)
        return {};
    const int length = xcb_get_image_data_length(reply.get());
    // Checked before the pixels are wrapped: 100 by 50 needs 20000 bytes, and a shorter reply
    // would be read past its end.
    if (length < area.width() * area.height() * 4)
        return {};
    const QImage view(
        xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    // The view only borrows the reply's memory, which goes when this returns, so the caller gets a
    // deep copy.
    return view.copy();
}

} // namespace brevane
