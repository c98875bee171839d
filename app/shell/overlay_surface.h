#pragma once

#include "app/surface/layout_model.h"
#include "platform/dispatch/scheduler.h"
#include "platform/screens/screens.h"

#include <QDateTime>
#include <QQuickWindow>
#include <QSizeF>

#include <memory>
#include <optional>

namespace brevane {

// One screen's notch panel and what the shell keeps beside it: the window, the
// layout record its notch view observes, the screen it belongs to and the
// hover engine's per-panel state. Owned by NotchSurfaces (one per screen name,
// live or retiring); main thread only. Work pending for the record (the dwell
// re-check, the end of a reveal) is owned here, so it dies with the record.
struct OverlaySurface
{
    OverlaySurface() = default;
    // The window goes first: its view still binds to `layout` while it closes.
    ~OverlaySurface()
    {
        dwellCheck.reset();
        revealEnd.reset();
        panel.reset();
    }
    Q_DISABLE_COPY_MOVE(OverlaySurface)

    // Replaced when a capture state did not take; set by the panel factory.
    std::unique_ptr<QQuickWindow> panel;
    LayoutModel layout;
    // Refreshed on every resync, so a screen the system replaced for the same
    // connector is picked up.
    Screen screen;
    // The screen's notch size (or the tab in its place), once laid out.
    QSizeF collapsed {0, 0};
    // Width of the resting hover target: max(200, notch width).
    double hoverWidth = 200;
    // When the pointer entered the resting hover zone; empty while it is
    // outside or the panel is expanded.
    std::optional<QDateTime> restingSince;
    // Pending re-run of the hover engine when the dwell delay will have passed.
    std::unique_ptr<ScheduledWork> dwellCheck;
    // Pending end of the quiet-style reveal of a new panel.
    std::unique_ptr<ScheduledWork> revealEnd;
};

} // namespace brevane
