#pragma once

#include "platform/pointer/drag_pasteboard.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace brevane {

// The X11 drag clipboard: the XDND selection. XFixes reports every new owner
// of "XdndSelection" (a drag source takes it as its drag begins), which makes
// the change count; the owner window's "XdndTypeList" property says what the
// drag offers. The answer is kept until the owner changes or rewrites that
// property, since the hover engine asks many times a second while a button is
// held.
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
    // False when no drag owns the selection, when the owner lists no
    // "text/uri-list", and when it keeps no "XdndTypeList" at all (a source
    // offering three types or fewer may name them only in its messages to the
    // drop target).
    [[nodiscard]] bool canReadFileURLs() override;

    enum Atom {
        xdndSelection,
        xdndTypeList,
        uriList,
        atomCount,
    };

private:
    void readEvents();
    void follow(quint32 owner);
    [[nodiscard]] bool ownerOffersFileURLs();
    void disconnect();

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<quint32, atomCount> m_atoms = {};
    quint8 m_fixesFirstEvent = 0;
    quint32 m_owner = 0;
    long m_changeCount = 0;
    std::optional<bool> m_fileURLs;
    bool m_lossLogged = false;
};

} // namespace brevane
