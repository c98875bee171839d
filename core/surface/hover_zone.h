#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The rectangles within which the pointer counts as being at a notch panel.
// All in AppKit screen coordinates (see app_kit_rect.h): a zone hangs from the
// screen frame's top edge (its maxY) and is centred on the frame's midX.
namespace brevane::HoverZone {

// Margin around an expanded zone: left, right and below.
inline constexpr double edgeSlop = 8;
// The zone while files are dragged: this tall, and at least this wide.
inline constexpr double dragArmHeight = 200;
inline constexpr double dragArmMinWidth = 420;
// Assumed for presented content that has not been measured yet.
inline constexpr QSizeF unmeasuredFallback {440, 460};
// Between the top row and the peek strip.
inline constexpr double peekGap = 4;
// The least hover width of a panel, whatever its notch.
inline constexpr double minHoverWidth = 200;

// Expanded by hovering, or showing a card where cards show.
[[nodiscard]] bool isPresenting(bool hovering, bool cardPresent, bool showsCardsHere);

// The zone of one panel. Presenting: the content (or 440 × 460 until both its
// sides are measured above 0), its width capped by `maxPresentedWidth` (440
// when that is not above 0), at least `hoverWidth` wide, with the slop on the
// left, right and below. Otherwise while files are dragged: at least 420 wide
// and 200 tall; at rest: `hoverWidth` × `collapsedHeight`.
[[nodiscard]] QRectF rect(const QRectF &screenFrame, double collapsedHeight, double hoverWidth,
    const QSizeF &presentedSize, double maxPresentedWidth, bool isPresenting, bool fileDragInFlight);

// The resting zone, its left edge moved out to reach `leftExtent` + 8 left of
// the screen's midX when that is further than half the hover width; the right
// edge stays.
[[nodiscard]] QRectF restingRect(
    const QRectF &screenFrame, double collapsedHeight, double hoverWidth, double leftExtent);

// The zone of the peek strip below the top row: peek width + 16 wide and
// `topHeight` + peek height + 12 tall; none unless both peek sides are above 0.
[[nodiscard]] std::optional<QRectF> peekRect(
    const QRectF &screenFrame, double topHeight, const QSizeF &peekSize);

// Within the menu-bar row only a `rowWidth`-wide opening centred on the screen
// counts. When the zone is taller than the row and wider than the opening,
// the result is that opening (the neck) and the zone below the row (the body),
// in this order; otherwise the zone alone.
[[nodiscard]] QList<QRectF> trimmedToMenuBarRow(
    const QRectF &zone, const QRectF &screenFrame, double rowHeight, double rowWidth);

// The panel's hover width: the larger of 200 and its notch width (a notch
// width that is not a number counts as none).
[[nodiscard]] double hoverWidth(double notchWidth);

// What the hover engine knows of one panel when it evaluates the pointer.
struct PanelState
{
    // The screen's frame.
    QRectF screenFrame = {};
    // The panel's collapsed size: the screen's notch size.
    QSizeF collapsedSize = {};
    // The layout model's menu-bar height.
    double menuBarHeight = 24;
    // The layout model's hovering flag.
    bool hovering = false;
    // The card model has a current card.
    bool cardPresent = false;
    // The setting that shows cards in the notch.
    bool showCardsInNotch = true;
    // The layout model's presented size and panel width.
    QSizeF presentedSize = {};
    double panelWidth = 440;
    bool fileDragInFlight = false;
    // LiveActivityLayout::widensHoverTarget() of the current live-activity kinds.
    bool widensHoverTarget = false;
    // The layout model's resting width (how far the wings reach left of midX).
    double restingWidth = 0;
    // The layout model's peeking flag and peek-strip size.
    bool peeking = false;
    QSizeF peekSize = {};

    bool operator==(const PanelState &) const = default;
};

// The panel's hit rectangles: the zone (widened over the leading wing at
// rest, joined with the peek strip while peeking), split at the menu-bar row
// while presenting or peeking.
[[nodiscard]] QList<QRectF> hitRects(const PanelState &panel);

// Whether the pointer is at the panel. Each rectangle takes its left and top
// edges and leaves out its right and bottom ones, as the pointer's own
// mouse-in-rect test does in y-up coordinates: a pointer on the screen's top
// pixel row (y = the frame's maxY once a top-down position is flipped with
// y = primary height − row) is inside a zone hanging from that edge.
[[nodiscard]] bool containsPointer(const QList<QRectF> &hitRects, const QPointF &pointer);

} // namespace brevane::HoverZone
