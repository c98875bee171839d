#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace brevane::WindowPlacement {

// Where a window that opens on request (Preferences, the battery window) goes:
// on the screen under the pointer, centred, a little above the bottom of that
// screen's visible area. All rectangles and points in AppKit screen
// coordinates (origin bottom left of the primary screen, y up).
struct ScreenFrames
{
    QRectF frame;
    QRectF visibleFrame;
    bool operator==(const ScreenFrames &) const = default;
};

inline constexpr double kBottomOffset = 40.0;

// Whether `point` lies in `rect` the way the pointer is tested against a
// screen: left and top edges included, right and bottom edges excluded, so a
// pointer on the line between two stacked screens belongs to exactly one.
[[nodiscard]] bool pointerIn(const QPointF &point, const QRectF &rect);

// The window's new bottom-left origin: the target screen is the first screen
// containing `pointer`, else the window's own screen, else the main screen;
// none when there is none of them (the window stays where it is).
[[nodiscard]] std::optional<QPointF> origin(const QList<ScreenFrames> &screens, const QPointF &pointer,
    std::optional<qsizetype> windowScreen, std::optional<qsizetype> mainScreen, double windowWidth);

} // namespace brevane::WindowPlacement
