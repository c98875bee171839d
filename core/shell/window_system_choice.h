#pragma once

#include <QString>

// Which of Qt's window-system plugins the program runs on. Its panels sit at fixed places on the
// screen, take the pointer by their shapes and read it from the X server: only X11 gives a program
// that, so under a Wayland desktop it runs through the desktop's XWayland. Pure.
namespace brevane::WindowSystemChoice {

struct Choice
{
    // What QT_QPA_PLATFORM is set to (the plugin, with the user's options for it); empty when the
    // program cannot run here.
    QString platform = {};
    // One line for the log (a platform the user's environment asked for and did not get), or the
    // reason the program cannot run; empty when there is nothing to say.
    QString message = {};

    bool operator==(const Choice &) const = default;
};

// From the environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (empty when unset).
[[nodiscard]] Choice choose(const QString &requested, const QString &display, const QString &waylandDisplay);

} // namespace brevane::WindowSystemChoice
