#include "platform/desktop/clipboard_gui.h"

#include "platform/logging/logging.h"

#include <QClipboard>
#include <QGuiApplication>

namespace brevane {

void GuiClipboard::setText(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        qCWarning(lcPlatform, "Brevane clipboard: no desktop session to copy to");
        return;
    }
    QClipboard *board = QGuiApplication::clipboard();
    board->clear(QClipboard::Clipboard);
    board->setText(text, QClipboard::Clipboard);
}

} // namespace brevane
