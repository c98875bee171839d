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
    // One change of owner, not a clear and then a set: between the two a clipboard manager takes the
    // emptied clipboard to restore what was there, and the set, stamped with the same older time,
    // then loses to it. A new set of data replaces every format of the old one by itself.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace brevane
