#pragma once

#include <QStringList>

namespace brevane::IconTheme {

// The icon every theme that draws file types has: the generic file.
inline constexpr char kFileTypeProbe[] = "text-x-generic";
// Installed themes that draw file types, tried in order where the desktop's theme draws none.
inline const QStringList kFileTypeThemes {QStringLiteral("Adwaita"), QStringLiteral("hicolor")};

// Makes sure file-type icons come from a theme that has them. A window manager without a desktop
// environment names no icon theme, and Qt then looks only in hicolor, which holds applications'
// icons and no file types: every file would get the same fallback. There the first installed theme
// of kFileTypeThemes that draws file types is taken. A desktop's own theme that draws them is left
// as it is. Main thread; before the first icon is looked up. Returns the theme in use.
QString ensureFileTypeIcons();

} // namespace brevane::IconTheme
