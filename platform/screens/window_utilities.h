#pragma once

#include <QString>

class QWindow;

namespace brevane {

class Screens;

// Small window helpers the shell and the centre card share.
namespace WindowUtilities {

// Moves `window` onto the screen under the pointer (else its own screen, else
// the screen of the focused window or the primary one), centred and 40 pt
// above the bottom of that screen's visible area. Its size does not change.
void placeOnPointerScreen(QWindow &window, const Screens &screens);

// A window of ours that may sit on another virtual desktop (opened there,
// then left when the person switched desktops) is moved to the current one,
// so that opening it again shows it where the person is. Call before showing
// it. Nothing happens for a window not made yet (the window manager puts a
// new window on the current desktop), one on every desktop, or without X11
// desktops (EWMH _NET_CURRENT_DESKTOP).
void bringToCurrentDesktop(QWindow &window);

// What the window system reports as the window's screen-capture sharing
// state (0 none, 1 read-only, 2 read-write), or -1 when it cannot be read.
// X11 and Wayland report no such state for a window, so this is always -1
// here: callers then treat hiding from capture as not having taken effect.
[[nodiscard]] int sharingState(const QWindow &window);

// Whether this desktop can keep a window out of screen sharing, recordings and
// screenshots. X11 has no such property of a window, and Wayland's capture
// portals record whole outputs, so never here: Preferences then says so
// instead of offering a switch that does nothing.
[[nodiscard]] bool canHideFromCapture();

// The privacy line for the capture setting as it took effect: where nothing
// can be hidden it says so, whatever the setting, and never claims "on".
[[nodiscard]] QString hideFromCaptureLine(bool hidden);

// One line to the "privacy" category ("com.brevane.app.privacy"): what
// happened when windows were hidden from screen capture.
void privacyLog(const QString &message);

} // namespace WindowUtilities
} // namespace brevane
