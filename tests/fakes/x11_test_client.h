#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <array>
#include <optional>

struct xcb_connection_t;

namespace brevane {

// A bare X11 client a test drives by hand: windows with properties, selections
// taken, and a round trip that lets the server finish what was asked before.
// Main thread; disconnects when it goes (its windows and selections with it).
class X11TestClient
{
public:
    explicit X11TestClient(const QByteArray &displayName);
    ~X11TestClient();
    Q_DISABLE_COPY_MOVE(X11TestClient)

    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    [[nodiscard]] quint32 atom(const QByteArray &name);
    [[nodiscard]] quint32 root() const { return m_root; }
    // An unmapped window on the root: enough to own a selection and carry properties.
    [[nodiscard]] quint32 createWindow();
    void destroyWindow(quint32 window);
    // A desktop's top panel as its window manager meets it: a dock window over `area`, filled with
    // `rgb`, that reserves the strip from the root's top edge down to the area's bottom over its
    // columns (_NET_WM_STRUT_PARTIAL); mapped.
    [[nodiscard]] quint32 createTopPanel(const QRect &area, quint32 rgb);
    // A window over `area` that hears the presses on it, as an application below the others does:
    // mapped, kept from the window manager, and put at the bottom of the stack.
    [[nodiscard]] quint32 createPressTarget(const QRect &area);
    // Where on the root the next press on `window` was, waiting up to `ms` for it; other events
    // are dropped.
    [[nodiscard]] std::optional<QPoint> nextPress(quint32 window, int ms);
    // Sets a property of type CARDINAL to these values.
    void setCardinals(quint32 window, const QByteArray &property, const QList<quint32> &values);
    // Sets a property of type ATOM to the atoms of these names.
    void setAtomList(quint32 window, const QByteArray &property, const QList<QByteArray> &names);
    void takeSelection(quint32 window, const QByteArray &selection);
    // Returns once the server has handled every request sent before.
    void sync();
    // The server's clock now, in milliseconds; 0 when the server does not answer.
    [[nodiscard]] quint32 serverTime();
    // The top-level window the pointer would be in at this root point (shapes
    // counted); 0 for none.
    [[nodiscard]] quint32 windowAt(QPoint root);
    // Sends a 32-bit client message of this type to `window`'s owner.
    void sendMessage(quint32 window, const QByteArray &type, const std::array<quint32, 5> &data);
    // The data of the next client message of this type to one of this
    // client's windows, waiting up to `ms` for it; others are dropped.
    [[nodiscard]] std::optional<std::array<quint32, 5>> nextMessage(const QByteArray &type, int ms);
    // The text the owner of `selection` ("CLIPBOARD") gives as UTF-8, waiting up to `ms` for it; none
    // when nobody owns it or the owner does not answer.
    [[nodiscard]] std::optional<QByteArray> selectionText(const QByteArray &selection, int ms);
    // What the screen shows in that rectangle of the root window (24-bit
    // screens); a null image when it cannot be read.
    [[nodiscard]] QImage grab(const QRect &area);

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};

} // namespace brevane
