#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace brevane {

// Which application the user works in, for keeping a coding agent's card off screen while the agent's
// own terminal is in front. An application is named by its identifier: the GTK application id
// ("org.gnome.Terminal") when the window carries one, else the class part of its WM_CLASS ("XTerm").
// None whenever that cannot be known (no X11 display, no window manager telling the active window, a
// window that names no application; under XWayland, whenever a Wayland window has the focus): the
// rules then act as for none in front, and callers show the card. Main thread.
class FrontmostApp
{
public:
    virtual ~FrontmostApp();

    // The application of the active window.
    [[nodiscard]] virtual std::optional<QString> frontmostApplication() = 0;

    // The application of `window`: the window itself or, for a window inside another (the X11
    // terminals' $WINDOWID may name their drawing area), the nearest one around it that names one.
    [[nodiscard]] virtual std::optional<QString> applicationOfWindow(quint32 window) = 0;
};

// The X11 form on an X11 display (the application's own platform is "xcb"), otherwise one that never
// knows.
[[nodiscard]] std::unique_ptr<FrontmostApp> makeSystemFrontmostApp();

} // namespace brevane
