/*
 * Maps each icon style to its stored string and back. The reverse lookup compares against
 * rawValue() for the styles in kAllMenuBarIconStyles, so a new style needs both a case and an
 * array entry.
 */
#include "core/cards/menu_bar_icon_style.h"

namespace brevane {

QString rawValue(MenuBarIconStyle style)
{
    switch (style) {
    case MenuBarIconStyle::signal:
        return QStringLiteral("signal");
    case MenuBarIconStyle::dot:
        return QStringLiteral("dot");
    case MenuBarIconStyle::hidden:
        return QStringLiteral("hidden");
    }
    return QStringLiteral("signal");
}

std::optional<MenuBarIconStyle> menuBarIconStyleFromRawValue(QStringView raw)
{
    for (MenuBarIconStyle style : kAllMenuBarIconStyles) {
        if (raw == rawValue(style))
            return style;
    }
    return std::nullopt;
}

} // namespace brevane
