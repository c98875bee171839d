#pragma once

#include <QList>
#include <QRectF>

#include <optional>

// The strip a desktop keeps along a screen's top edge for its own bar or panel (the work area begins
// below it), from what the window manager tells of the areas it reserves. All in the window system's
// pixels: origin at the top left of the root window, y down. Pure.
namespace brevane::TopStrip {

// A window's reservation along the root window's top edge: the strip from that edge down to `bottom`,
// over the columns startX to endX (both included), as _NET_WM_STRUT_PARTIAL gives it.
struct Strut
{
    double bottom = 0;
    double startX = 0;
    double endX = 0;

    bool operator==(const Strut &) const = default;
};

struct Reserved
{
    // The work area of each monitor where the window manager tells one (mutter's
    // _GTK_WORKAREAS_D<n>): these alone decide.
    QList<QRectF> monitorWorkAreas = {};
    // Whether any window reserves an edge (a strut on any side); then the top struts below decide
    // for each screen.
    bool windowsReserve = false;
    QList<Strut> topStruts = {};
    // The one work area of the current desktop (_NET_WORKAREA): used only when nothing above is
    // told, and then it cuts the top of every screen it reaches into.
    std::optional<QRectF> workArea = std::nullopt;

    bool operator==(const Reserved &) const = default;
};

// The height of the strip kept along the top of the screen `frame`: 0 where none is, and where one
// would take half the screen or more (that is no bar to hang below).
[[nodiscard]] double inset(const QRectF &frame, const Reserved &reserved);

} // namespace brevane::TopStrip
