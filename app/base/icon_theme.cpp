/*
 * Picks the icon theme by probing for one generic file icon, first in the current theme, then in
 * each fallback.
 */
#include "app/base/icon_theme.h"

#include "platform/logging/logging.h"

#include <QIcon>

namespace brevane::IconTheme {

QString ensureFileTypeIcons()
{
    const QString probe = QString::fromLatin1(kFileTypeProbe);
    if (QIcon::hasThemeIcon(probe))
        return QIcon::themeName();
    const QString desktopTheme = QIcon::themeName();
    for (const QString &theme : kFileTypeThemes) {
        QIcon::setThemeName(theme);
        if (QIcon::hasThemeIcon(probe)) {
            qCInfo(lcPlatform).noquote() << QStringLiteral(
                "Brevane icons: the icon theme \"%1\" has no file-type icons; drawing them from \"%2\"")
                                                .arg(desktopTheme, theme);
            return theme;
        }
    }
    // The loop has left its last candidate set as the theme, so the desktop's own is put back.
    QIcon::setThemeName(desktopTheme);
    return desktopTheme;
}

} // namespace brevane::IconTheme
