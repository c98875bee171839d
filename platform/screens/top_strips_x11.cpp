/*
 * Reads, over an X11 connection of its own, which strips the window manager and the windows
 * reserve. The constructor connects, interns the atoms and selects property events on the root
 * window; reserved() queries the current values on each call and, through watchClients(), selects
 * the same events on the listed windows. readEvents() drains the connection when its socket has
 * data and emits changed() if a relevant property was touched. The signal carries no values, so a
 * receiver calls reserved() again. Strut changes on windows are followed only once reserved() has
 * run.
 */
#include "platform/screens/top_strips_x11.h"

#include "platform/logging/logging.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

namespace brevane {

namespace {

// The order must match enum Atom, whose values index m_atoms.
constexpr std::array<const char *, 5> kAtomNames = {
    "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL"};

// A work area is 4 cardinals per desktop; a list of clients rarely passes a few hundred.
constexpr uint32_t kMaxPropertyUnits = 4096;

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then start and end of each: left_start_y,
// left_end_y, right_start_y, right_end_y, top_start_x, top_end_x, ...
constexpr qsizetype kTop = 2;
constexpr qsizetype kTopStartX = 8;
constexpr qsizetype kTopEndX = 9;
// Item counts the two strut forms must have; a reply with fewer is not used.
constexpr qsizetype kPartialCount = 12;
constexpr qsizetype kStrutCount = 4;

QList<QRectF> rects(const QList<uint32_t> &values)
{
    QList<QRectF> result;
    // Four values make one rectangle and an incomplete tail is dropped: 10 values give two
    // rectangles. Positions arrive as unsigned items, so the cast restores negative ones,
    // 4294967276 becoming -20.
    for (qsizetype i = 0; i + 3 < values.size(); i += 4)
        result.append(
            QRectF(double(qint32(values[i])), double(qint32(values[i + 1])), values[i + 2], values[i + 3]));
    return result;
}

} // namespace

X11TopStrips::X11TopStrips(const QByteArray &displayName, QObject *parent)
    : QObject(parent)
{
    const Xcb::Display display = Xcb::connect(displayName);
    m_connection = display.connection;
    // When only the atoms fail, the connection stays open until the destructor, but without a
    // notifier isConnected() is false.
    if (!m_connection || !Xcb::internAtoms(m_connection, kAtomNames, m_atoms)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral(
            "Brevane: no X11 display; the desktop's top bar is not looked for");
        return;
    }
    m_root = display.root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // X11 keeps event masks per client, so this leaves the selections of other connections to the
    // root window alone.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11TopStrips::readEvents);
}

X11TopStrips::~X11TopStrips()
{
    // The notifier goes first because it watches the socket that xcb_disconnect() closes.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

QList<uint32_t> X11TopStrips::cardinals(uint32_t window, uint32_t property, uint32_t type)
{
    const Xcb::Reply<xcb_get_property_reply_t> reply = Xcb::take(m_connection, xcb_get_property_reply,
        xcb_get_property(m_connection, 0, window, property, type, 0, kMaxPropertyUnits));
    // A property that is not set comes back with type None, so absent and mistyped properties both
    // end up as an empty list. Format 32 is what makes the division of the byte length by 4 below
    // correct.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QList<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

uint32_t X11TopStrips::monitorWorkAreasAtom(uint32_t desktop)
{
    // Interning costs a round trip, so the atom is kept until the desktop number changes. The
    // initial UINT32_MAX makes the first call for desktop 0 intern as well.
    if (desktop != m_monitorWorkAreasDesktop) {
        const QByteArray name = "_GTK_WORKAREAS_D" + QByteArray::number(desktop);
        const std::array<const char *, 1> names = {name.constData()};
        std::array<quint32, 1> atom = {};
        m_monitorWorkAreas = Xcb::internAtoms(m_connection, names, atom) ? atom[0] : 0;
        m_monitorWorkAreasDesktop = desktop;
    }
    return m_monitorWorkAreas;
}

TopStrip::Reserved X11TopStrips::reserved()
{
    TopStrip::Reserved result;
    if (!isConnected() || xcb_connection_has_error(m_connection))
        return result;
    const QList<uint32_t> current = cardinals(m_root, m_atoms[netCurrentDesktop], XCB_ATOM_CARDINAL);
    // A window manager that tells no desktops has one.
    const uint32_t desktop = current.isEmpty() ? 0 : current.first();
    if (const uint32_t atom = monitorWorkAreasAtom(desktop))
        result.monitorWorkAreas = rects(cardinals(m_root, atom, XCB_ATOM_CARDINAL));
    // The work area property holds four values per desktop, so desktop 1 takes values 4 to 7. A
    // desktop past the end of the list leaves workArea at its default.
    if (const QList<QRectF> areas = rects(cardinals(m_root, m_atoms[netWorkArea], XCB_ATOM_CARDINAL));
        qsizetype(desktop) < areas.size())
        result.workArea = areas[qsizetype(desktop)];

    const QList<uint32_t> clients = cardinals(m_root, m_atoms[netClientList], XCB_ATOM_WINDOW);
    // Events are selected before the struts are requested, so a strut changed after the server has
    // answered still produces an event.
    watchClients(clients);
    // Every request out before the first reply is read: one round trip for all windows.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(size_t(clients.size()));
    for (const uint32_t window : clients) {
        cookies.emplace_back(xcb_get_property(m_connection, 0, window, m_atoms[netWmStrutPartial],
                                 XCB_ATOM_CARDINAL, 0, kPartialCount),
            xcb_get_property(
                m_connection, 0, window, m_atoms[netWmStrut], XCB_ATOM_CARDINAL, 0, kStrutCount));
    }
    for (const auto &[partialCookie, strutCookie] : cookies) {
        // Both replies are taken before any continue, so each cookie is redeemed whichever form is
        // used.
        const Xcb::Reply<xcb_get_property_reply_t> partial =
            Xcb::take(m_connection, xcb_get_property_reply, partialCookie);
        const Xcb::Reply<xcb_get_property_reply_t> strut =
            Xcb::take(m_connection, xcb_get_property_reply, strutCookie);
        // Yields a pointer into the reply, valid only while that reply lives, or null when the
        // property is absent, mistyped or shorter than count items (48 bytes for the partial form,
        // 16 for the plain one).
        const auto values = [](const xcb_get_property_reply_t *reply, qsizetype count) -> const uint32_t * {
            if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
                || xcb_get_property_value_length(reply) < int(count * 4))
                return nullptr;
            return static_cast<const uint32_t *>(xcb_get_property_value(reply));
        };
        // Where a window sets both, the partial form wins: window managers read it first.
        const uint32_t *v = values(partial.get(), kPartialCount);
        const bool isPartial = v != nullptr;
        if (!v)
            v = values(strut.get(), kStrutCount);
        if (!v)
            continue;
        // Set for a strut on any side, so it comes before the check that skips windows without a
        // top strut.
        if (std::any_of(v, v + kStrutCount, [](uint32_t side) { return side != 0; }))
            result.windowsReserve = true;
        if (v[kTop] == 0)
            continue;
        // The plain form has no horizontal range and so spans everything from 0. A partial strut
        // with top 32, start 0 and end 1919 gives bottom 32 over x 0 to 1919.
        result.topStruts.append({
            .bottom = double(v[kTop]),
            .startX = isPartial ? double(v[kTopStartX]) : 0.0,
            .endX = isPartial ? double(v[kTopEndX]) : double(INT32_MAX),
        });
    }
    return result;
}

void X11TopStrips::watchClients(const QList<uint32_t> &clients)
{
    // Struts change on the windows themselves: a panel that grows, or one that sets them late.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const uint32_t window : clients) {
        if (!m_watchedClients.contains(window))
            xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    // Only the latest list is remembered: closed windows drop out, and an id that comes back later
    // is selected again.
    m_watchedClients = clients;
    xcb_flush(m_connection);
}

void X11TopStrips::readEvents()
{
    bool changes = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client with SendEvent; masking it off leaves
        // the event type.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            const xcb_atom_t atom = notify->atom;
            if (notify->window == m_root) {
                // An m_monitorWorkAreas of 0 means no atom is known, so it is never compared.
                changes = changes || atom == m_atoms[netWorkArea] || atom == m_atoms[netCurrentDesktop]
                    || atom == m_atoms[netClientList] || (m_monitorWorkAreas && atom == m_monitorWorkAreas);
            } else {
                changes = changes || atom == m_atoms[netWmStrut] || atom == m_atoms[netWmStrutPartial];
            }
        }
        // Errors of windows that went before their events were selected are of no interest.
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral(
            "Brevane: the X11 display went away; the desktop's top bar is no longer followed");
        delete m_notifier;
        // From here on isConnected() is false and reserved() returns an empty result without using
        // the connection.
        m_notifier = nullptr;
        return;
    }
    if (changes)
        Q_EMIT changed();
}

} // namespace brevane
