#include "core/shell/window_system_choice.h"

namespace brevane::WindowSystemChoice {

Choice choose(const QString &requested, const QString &display, const QString &waylandDisplay)
{
    if (display.isEmpty()) {
        if (!waylandDisplay.isEmpty())
            return {{},
                QStringLiteral("Brevane needs XWayland: this Wayland session offers no X display (DISPLAY "
                               "is not set). Turn XWayland on in the desktop's settings, or log in to an "
                               "X11 session.")};
        return {{}, QStringLiteral("Brevane needs an X display: DISPLAY is not set.")};
    }
    // The first plugin named is the one Qt tries: "xcb" with fallbacks after it is already X11.
    const QString first = requested.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    if (requested.isEmpty())
        return {QStringLiteral("xcb"), {}};
    // The user's own options for the plugin stay.
    if (first == QLatin1String("xcb"))
        return {requested, {}};
    return {QStringLiteral("xcb"),
        QStringLiteral("Brevane: QT_QPA_PLATFORM=%1 overridden: running on xcb (X11, XWayland under "
                       "Wayland), where its panels can sit at the top of the screen")
            .arg(requested)};
}

} // namespace brevane::WindowSystemChoice
