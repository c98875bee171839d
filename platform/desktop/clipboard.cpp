/*
 * Keeps one process-wide clipboard behind a mutex: the first clipboard() call creates a
 * GuiClipboard, unless setClipboard() has already put another in place.
 */
#include "platform/desktop/clipboard.h"

#include "platform/desktop/clipboard_gui.h"

#include <QMutex>
#include <QMutexLocker>

namespace brevane {
namespace {

QMutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;

} // namespace

Clipboard &clipboard()
{
    QMutexLocker lock(&g_mutex);
    if (!g_clipboard)
        g_clipboard = std::make_shared<GuiClipboard>();
    return *g_clipboard;
}

void setClipboard(std::shared_ptr<Clipboard> clipboard)
{
    QMutexLocker lock(&g_mutex);
    // After a null pointer here, the next clipboard() call builds a GuiClipboard again.
    g_clipboard = std::move(clipboard);
}

} // namespace brevane
