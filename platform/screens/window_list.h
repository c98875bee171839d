#pragma once

#include "core/surface/full_screen_cover.h"

#include <QList>
#include <QRectF>

#include <memory>

namespace brevane {

// The windows on screen, as the window system lists them, so the shell can
// tell whether another application's full-screen window covers a display
// (and hide the live-activity wings there). Main thread.
class WindowList
{
public:
    virtual ~WindowList();

    // The visible windows, front to back. Bounds are in the window system's
    // own pixels (origin at the top left of its root window, y down), the
    // coordinates of Screen::nativeFrame. Empty when no list can be read.
    [[nodiscard]] virtual QList<FullScreenCover::Window> windows() = 0;

    // Whether a window of another process covers `nativeFrame`.
    [[nodiscard]] bool isCovered(const QRectF &nativeFrame);
};

// The window list of the display this process shows its windows on: X11's
// when $DISPLAY answers (X11 itself, or XWayland beside a Wayland session);
// otherwise (no X11, or an offscreen application) a list that is always
// empty, so nothing counts as covered, which says so in the log the first
// time it is asked.
[[nodiscard]] std::unique_ptr<WindowList> makeSystemWindowList();

} // namespace brevane
