#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace brevane {

// What the system tells of one screen, in AppKit screen coordinates (see
// app_kit_rect.h). On Linux no screen has a notch: the safe-area inset is 0
// and the areas beside the notch are none.
struct ScreenGeometry
{
    QRectF frame = {};
    // The frame less the menu bar (and panels) the desktop reserves.
    QRectF visibleFrame = {};
    // The top safe-area inset: the notch's height, 0 without a notch.
    double safeAreaTop = 0;
    // Widths of the menu-bar areas left and right of the notch, where known.
    std::optional<double> auxiliaryTopLeftWidth = std::nullopt;
    std::optional<double> auxiliaryTopRightWidth = std::nullopt;

    bool operator==(const ScreenGeometry &) const = default;
};

// A screen has a notch when its top safe-area inset is above 0.
[[nodiscard]] bool hasNotch(const ScreenGeometry &screen);

// The notch's size, or the tab drawn in its place. With a notch: the frame
// width less both side areas (200 when either is missing) × the inset.
// Without: 110 × the menu bar's height (frame maxY − visible maxY) when that
// is above 1, else 110 × 24. Values that are not finite, and a visible frame
// of no size, fall back the same way.
[[nodiscard]] QSizeF notchSize(const ScreenGeometry &screen);

// The screen as the notch sees it below a strip of `topInset` points that the desktop keeps along its
// top edge (its own top bar): the frame's top edge moves down to the strip's lower edge and the
// visible frame is cut to the frame, so that every rule measured from the top starts there. A strip
// that is not above 0, not finite, or as tall as the frame leaves the screen as it is.
[[nodiscard]] ScreenGeometry belowTopStrip(const ScreenGeometry &screen, double topInset);

} // namespace brevane
