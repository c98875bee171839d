/*
 * Checks the geometry that decides where the pointer counts as over the panel at the top of a
 * screen. hitRects turns a PanelState into a resting, open, drag or peek zone; open and peek zones
 * are split into a neck in the menu-bar row and a body below it. containsPointer then tests a
 * point against that list. The smaller functions are checked by themselves first, and hitRects
 * afterwards on the same primary screen. Here y grows upwards, so a screen's top is y + height and
 * a zone's origin is its bottom-left corner.
 */
#include "core/surface/hover_zone.h"
#include "tests/core/surface/rect_expect.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace HoverZone;
using testing::expectRect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The primary screen: midX 756, maxY 982.
const QRectF kScreen(0, 0, 1512, 982);
// A screen right of it and higher up: midX 2792, maxY 1640.
const QRectF kSecond(1512, 200, 2560, 1440);

// Hovering is enough by itself, while a card also needs the third flag, which on its own opens
// nothing.
TEST(HoverZone, PresentingByHoverOrByACardShownHere)
{
    EXPECT_FALSE(isPresenting(false, false, true));
    EXPECT_TRUE(isPresenting(true, false, false));
    EXPECT_TRUE(isPresenting(false, true, true));
    EXPECT_FALSE(isPresenting(false, true, false));
}

TEST(HoverZone, ZoneHangsFromTheTopCentredOnTheScreen)
{
    struct Row
    {
        const char *name;
        QRectF screen;
        // Lower bounds for an open zone, applied before the margins: a collapsed height of 40
        // beats content of 20 and gives 48. At rest they are the zone's own height and width.
        double collapsed, hover;
        QSizeF presented;
        // Caps the content width before the margin is added: 600 under a cap of 563 gives 563 + 16
        // = 579. Zero falls back to a cap of 440.
        double maxPresented;
        // Presenting is decided before drag. A drag alone gives a zone 200 high and 420 wide, or
        // as wide as the hover width if that is larger.
        bool presenting, drag;
        double width, height;
    };
    // An open zone is the content plus 16 in width and 8 in height. If either presented side is
    // zero or NaN, both are replaced, by 440 × 460. In the half-measured row the 600 is dropped
    // too; otherwise the zone would be 520 + 16 = 536 wide.
    const Row rows[] = {
        {"unmeasured", kScreen, 32, 200, {0, 0}, 520, true, false, 456, 468},
        {"half measured", kScreen, 32, 200, {600, 0}, 520, true, false, 456, 468},
        {"not a number", kScreen, 32, 200, {kNaN, 300}, 520, true, false, 456, 468},
        {"capped at 440 without a max", kScreen, 32, 200, {600, 300}, 0, true, false, 456, 308},
        {"capped by the panel width", kScreen, 32, 200, {600, 300}, 563, true, false, 579, 308},
        {"collapsed taller than content", kScreen, 40, 200, {300, 20}, 440, true, false, 316, 48},
        {"hover wider than content", kScreen, 32, 500, {440, 300}, 640, true, false, 516, 308},
        {"presenting wins over a drag", kScreen, 32, 200, {300, 100}, 440, true, true, 316, 108},
        {"drag, narrow notch", kScreen, 32, 200, {300, 100}, 440, false, true, 420, 200},
        {"drag, wide notch", kScreen, 32, 480, {}, 440, false, true, 480, 200},
        {"resting", kScreen, 32, 200, {300, 100}, 440, false, false, 200, 32},
        {"other screen", kSecond, 24, 200, {}, 563, true, false, 456, 468},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QRectF zone = rect(
            row.screen, row.collapsed, row.hover, row.presented, row.maxPresented, row.presenting, row.drag);
        const double midX = row.screen.x() + row.screen.width() / 2;
        const double maxY = row.screen.y() + row.screen.height();
        expectRect(zone, midX - row.width / 2, maxY - row.height, row.width, row.height);
    }
}

// The last argument reaches leftwards from the screen's centre. With 8 added, 150 becomes 158,
// which exceeds half the hover width, so the zone grows on the left to 158 + 100 = 258. Zero and
// NaN leave it centred.
TEST(HoverZone, RestingZoneReachesOverTheLeadingWing)
{
    // 92 + 8 is not beyond half of 200: unchanged.
    expectRect(restingRect(kScreen, 32, 200, 92), 656, 950, 200, 32);
    expectRect(restingRect(kScreen, 32, 200, 0), 656, 950, 200, 32);
    expectRect(restingRect(kScreen, 32, 200, kNaN), 656, 950, 200, 32);
    // Left edge to midX − 158; right edge stays at midX + 100.
    expectRect(restingRect(kScreen, 32, 200, 150), 598, 950, 258, 32);
    expectRect(restingRect(kSecond, 24, 200, 150), 2792 - 158, 1616, 258, 24);
}

TEST(HoverZone, PeekRectOnlyForAMeasuredStrip)
{
    // A strip with a zero or NaN side gives no zone, unlike rect, which substitutes a default
    // size.
    EXPECT_FALSE(peekRect(kScreen, 32, {280, 0}).has_value());
    EXPECT_FALSE(peekRect(kScreen, 32, {0, 46}).has_value());
    EXPECT_FALSE(peekRect(kScreen, 32, {kNaN, 46}).has_value());
    const auto peek = peekRect(kScreen, 32, {280, 46});
    ASSERT_TRUE(peek.has_value());
    // The height is the collapsed 32, the strip's 46 and 12 more, so the bottom lies at 982 − 90 =
    // 892. The width is 280 + 16.
    expectRect(*peek, 608, 892, 296, 90);
    const auto other = peekRect(kSecond, 24, {280, 46});
    ASSERT_TRUE(other.has_value());
    expectRect(*other, 2792 - 148, 1640 - 82, 296, 82);
}

TEST(HoverZone, TrimmedToMenuBarRow)
{
    const QRectF zone(528, 514, 456, 468);
    struct Row
    {
        const char *name;
        QRectF zone;
        double rowHeight, rowWidth;
        bool split;
    };
    // A split needs a usable row height and width and a zone both taller and wider than the row.
    // Equality is not enough, as it would leave an empty body or nothing to cut away beside the
    // neck.
    const Row rows[] = {
        {"no row height", zone, 0, 216, false},
        {"no row width", zone, 32, 0, false},
        {"zone exactly the row's height", QRectF(656, 950, 456, 32), 32, 216, false},
        {"zone not wider than the row", QRectF(648, 514, 216, 468), 32, 216, false},
        {"row height not a number", zone, kNaN, 216, false},
        {"split", zone, 32, 216, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QRectF> rects = trimmedToMenuBarRow(row.zone, kScreen, row.rowHeight, row.rowWidth);
        if (!row.split) {
            ASSERT_EQ(rects.size(), 1);
            EXPECT_EQ(rects[0], row.zone);
            continue;
        }
        ASSERT_EQ(rects.size(), 2);
        // The neck comes first, at 756 − 108 = 648. The body keeps the zone's origin and full
        // width and loses the row's 32, so the two meet at y = 950 without overlapping.
        expectRect(rects[0], 648, 950, 216, 32);
        expectRect(rects[1], 528, 514, 456, 436);
    }
    // The neck stays centred on the screen when the zone was widened to the left.
    const QList<QRectF> widened = trimmedToMenuBarRow(QRectF(300, 800, 556, 182), kScreen, 32, 216);
    ASSERT_EQ(widened.size(), 2);
    expectRect(widened[0], 648, 950, 216, 32);
    expectRect(widened[1], 300, 800, 556, 150);
}

TEST(HoverZone, HoverWidthIsAtLeastTwoHundred)
{
    EXPECT_DOUBLE_EQ(hoverWidth(110), 200);
    EXPECT_DOUBLE_EQ(hoverWidth(200), 200);
    EXPECT_DOUBLE_EQ(hoverWidth(236), 236);
    EXPECT_DOUBLE_EQ(hoverWidth(kNaN), 200);
}

// A panel on the primary screen of a Linux desktop: no notch, a 110 × 32 tab, a 24-pt bar.
PanelState restingPanel()
{
    // Fields not set here keep their defaults, which describe a panel at rest. showCardsInNotch
    // has to default to true, since the card row below opens without setting it.
    PanelState panel;
    panel.screenFrame = kScreen;
    panel.collapsedSize = QSizeF(110, 32);
    panel.menuBarHeight = 24;
    panel.panelWidth = 440;
    return panel;
}

TEST(HoverZone, HitRectsOfOnePanel)
{
    struct Row
    {
        const char *name;
        void (*change)(PanelState &);
        QList<QRectF> rects;
    };
    // In the hovering row 440 × 300 becomes 456 × 308, and the neck takes 32 of that height. The
    // neck's 216 is the hover width of 200 plus 16. The card row has no measured size, so it gets
    // the default height, 32 + 436 = 468, and ignores the wing.
    const Row rows[] = {
        {"resting", [](PanelState &) {}, {QRectF(656, 950, 200, 32)}},
        {"resting over the leading wing",
            [](PanelState &p) {
                p.widensHoverTarget = true;
                p.restingWidth = 150;
            },
            {QRectF(598, 950, 258, 32)}},
        {"hovering: neck and body",
            [](PanelState &p) {
                p.hovering = true;
                p.presentedSize = QSizeF(440, 300);
            },
            {QRectF(648, 950, 216, 32), QRectF(528, 674, 456, 276)}},
        {"card shown here",
            [](PanelState &p) {
                p.cardPresent = true;
                p.widensHoverTarget = true;
                p.restingWidth = 150;
            },
            {QRectF(648, 950, 216, 32), QRectF(528, 514, 456, 436)}},
        {"card but cards not in the notch",
            [](PanelState &p) {
                p.cardPresent = true;
                p.showCardsInNotch = false;
            },
            {QRectF(656, 950, 200, 32)}},
        {"drag ignores the wing",
            [](PanelState &p) {
                p.fileDragInFlight = true;
                p.widensHoverTarget = true;
                p.restingWidth = 150;
            },
            {QRectF(546, 782, 420, 200)}},
        {"peeking joins the strip",
            [](PanelState &p) {
                p.peeking = true;
                p.peekSize = QSizeF(280, 46);
            },
            {QRectF(648, 950, 216, 32), QRectF(608, 892, 296, 58)}},
        {"peeking under a taller menu bar",
            [](PanelState &p) {
                p.peeking = true;
                // The taller bar replaces the 32-pt tab as the row height: 40 + 46 + 12 = 98, so
                // the bottom is at 884 and the body keeps 58.
                p.menuBarHeight = 40;
                p.peekSize = QSizeF(280, 46);
            },
            {QRectF(648, 942, 216, 40), QRectF(608, 884, 296, 58)}},
        {"peeking before the strip is measured", [](PanelState &p) { p.peeking = true; },
            {QRectF(656, 950, 200, 32)}},
        {"notch width not a number", [](PanelState &p) { p.collapsedSize = QSizeF(kNaN, 32); },
            {QRectF(656, 950, 200, 32)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PanelState panel = restingPanel();
        row.change(panel);
        const QList<QRectF> rects = hitRects(panel);
        ASSERT_EQ(rects.size(), row.rects.size());
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRectF &want = row.rects[i];
            expectRect(rects[i], want.x(), want.y(), want.width(), want.height());
        }
    }
}

TEST(HoverZone, PointerTakesTheTopAndLeftEdges)
{
    const QList<QRectF> resting = {QRectF(656, 950, 200, 32)};
    struct Row
    {
        const char *name;
        QPointF pointer;
        bool inside;
    };
    // The zone takes y above 950 up to and including 982, and x from 656 up to but not including
    // 856. A pointer held against the top of the screen therefore still counts.
    const Row rows[] = {
        {"top pixel row", {756, 982}, true},
        {"just inside the bottom", {756, 950.5}, true},
        {"bottom edge", {756, 950}, false},
        {"left edge", {656, 970}, true},
        {"right edge", {856, 970}, false},
        {"above the screen", {756, 982.5}, false},
        {"not a number", {kNaN, 970}, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(containsPointer(resting, row.pointer), row.inside) << row.name;

    // Beside the neck in the menu-bar row is outside; below it, in the body, inside.
    PanelState panel = restingPanel();
    panel.hovering = true;
    const QList<QRectF> open = hitRects(panel);
    EXPECT_FALSE(containsPointer(open, {540, 970}));
    EXPECT_TRUE(containsPointer(open, {756, 970}));
    EXPECT_TRUE(containsPointer(open, {540, 900}));
    // This y is the neck's excluded bottom edge and the body's included top edge, so the seam has
    // no dead line.
    EXPECT_TRUE(containsPointer(open, {756, 950}));
    EXPECT_FALSE(containsPointer({}, {756, 970}));
}

} // namespace
} // namespace brevane
