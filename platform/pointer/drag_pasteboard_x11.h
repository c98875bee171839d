#pragma once

#include "platform/pointer/drag_pasteboard.h"

#include <QByteArray>
#include <QRect>
#include <QtGlobal>

#include <array>
#include <deque>
#include <memory>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace brevane {

// The X11 drag clipboard: the XDND selection. XFixes reports every new owner
// of "XdndSelection" (a drag source takes it as its drag begins), which makes
// the change count; the owner window's "XdndTypeList" property says what the
// drag offers. A source offering three types or fewer may keep no such
// property and name them only in the "XdndEnter" message it sends to the
// window under the pointer: when that window is one of this application's
// (on the display the application draws on), the message counts too, and so
// does one sent to the listening window: an invisible input-only window of
// this connection, kept over the area the hover engine names, that answers
// the source as a target refusing the drop. The answer is kept until the
// owner changes or rewrites that property, since the hover engine asks many
// times a second while a button is held.
//
// Holds its own connection to the display for its whole life, watched by a
// socket notifier; main thread.
class X11DragPasteboard final : public DragPasteboard
{
public:
    // Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11DragPasteboard(const QByteArray &displayName = {});
    ~X11DragPasteboard() override;
    Q_DISABLE_COPY_MOVE(X11DragPasteboard)

    // The display answered and offers XFixes selection notifications.
    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    [[nodiscard]] long changeCount() override;
    [[nodiscard]] long changeCountBefore(quint32 time) override;
    // False when no drag owns the selection, and when neither the owner's
    // "XdndTypeList" nor an "XdndEnter" of this drag names "text/uri-list".
    [[nodiscard]] bool canReadFileURLs() override;
    void listenOver(const QRectF &area) override;
    // The listening window while it is shown, else none (0).
    [[nodiscard]] quint32 listeningWindow() const { return m_listenerShown ? m_listener : 0; }

    enum Atom {
        xdndSelection,
        xdndTypeList,
        xdndEnter,
        xdndPosition,
        xdndStatus,
        xdndDrop,
        xdndFinished,
        xdndAware,
        uriList,
        atomCount,
    };

private:
    class EnterFilter;

    // An "XdndEnter" that reached one of this application's windows, its
    // data as the message carries them: the source window, the flags and up
    // to three types.
    void enterReceived(const std::array<quint32, 5> &data);
    void learnTypes(const std::array<quint32, 5> &enter);
    void listenerMessage(const std::array<quint32, 5> &data, quint32 type);
    void readEvents();
    void follow(quint32 owner);
    [[nodiscard]] bool typeListOffersFileURLs(quint32 window);
    void disconnect();

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<quint32, atomCount> m_atoms = {};
    quint8 m_fixesFirstEvent = 0;
    quint32 m_root = 0;
    quint32 m_owner = 0;
    long m_changeCount = 0;
    // When the latest drags took the selection, oldest first, in the server's
    // time of the news; older drags than these all began before any press
    // still being heard.
    std::deque<quint32> m_takenAt;
    std::optional<bool> m_fileURLs;
    // What the last "XdndEnter" of the current drag said.
    bool m_enterFileURLs = false;
    std::unique_ptr<EnterFilter> m_enterFilter;
    // Made on first use; shown over m_listenArea (root pixels) while not empty.
    quint32 m_listener = 0;
    bool m_listenerShown = false;
    QRect m_listenArea;
    bool m_lossLogged = false;
};

} // namespace brevane
