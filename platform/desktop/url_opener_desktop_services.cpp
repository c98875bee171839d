/*
 * Hands a URL that UrlOpener::open() has let through to QDesktopServices; without a
 * QGuiApplication it logs a warning and reports failure instead.
 */
#include "platform/desktop/url_opener_desktop_services.h"

#include "platform/logging/logging.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace brevane {

bool DesktopServicesUrlOpener::openAllowed(const QUrl &url)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        qCWarning(lcPlatform, "Brevane open: no desktop session to open a URL in");
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace brevane
