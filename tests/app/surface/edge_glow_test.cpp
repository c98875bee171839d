#include "app/surface/edge_glow_controller.h"
#include "tests/fakes/fake_overlay_windows.h"
#include "tests/fakes/fake_screens.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

#include <gtest/gtest.h>

namespace brevane {
namespace {

struct EdgeGlowTest : ::testing::Test
{
    QmlTestEngine qml;
    ManualScheduler scheduler;
    EdgeGlowController glow {qml.engine(), scheduler, nullptr};
};

TEST_F(EdgeGlowTest, ClosesTwoPointThreeSecondsAfterItStarts)
{
    glow.flash(CardFlash::red);
    ASSERT_NE(glow.window(), nullptr);
    EXPECT_TRUE(glow.window()->isVisible());
    scheduler.advance(2.29);
    EXPECT_NE(glow.window(), nullptr);
    scheduler.advance(0.01);
    EXPECT_TRUE(glow.windows().isEmpty());
}

// A second flash while the glow is up lights the same window again in its own colours, from dark, and
// lives its own time; a flood of cards (a phone's thousands of texts) keeps flashing that one window.
TEST_F(EdgeGlowTest, ASecondFlashLightsTheGlowThatIsUpAgainAndLivesItsOwnTime)
{
    glow.flash(CardFlash::red);
    QQuickWindow *first = glow.window();
    ASSERT_NE(first, nullptr);
    QQuickItem *view = first->contentItem()->childItems().value(0);
    ASSERT_NE(view, nullptr);
    scheduler.advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return view->property("level").toReal() > 0; }, 60'000));
    const QList<QQuickWindow *> windows = glow.windows();
    glow.flash(CardFlash::green);
    EXPECT_EQ(glow.windows(), windows);
    EXPECT_EQ(first->contentItem()->childItems(), QList<QQuickItem *> {view});
    for (QQuickWindow *window : windows) {
        const QQuickItem *relit = window->contentItem()->childItems().value(0);
        ASSERT_NE(relit, nullptr);
        EXPECT_EQ(relit->property("primaryColor").value<QColor>(),
            EdgeGlowController::primaryColor(CardFlash::green));
        EXPECT_EQ(relit->property("secondaryColor").value<QColor>(),
            EdgeGlowController::secondaryColor(CardFlash::green));
        EXPECT_EQ(relit->property("level").toReal(), 0.0) << "the pulse starts again from dark";
    }
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one close, for the second glow";
    scheduler.advance(2.29);
    EXPECT_EQ(glow.window(), first);
    scheduler.advance(0.01);
    EXPECT_EQ(glow.window(), nullptr);

    for (int card = 0; card < 100; ++card)
        EXPECT_TRUE(glow.flash(QUuid::createUuid(), CardFlash::red));
    ASSERT_EQ(glow.windows().size(), 4);
    for (QQuickWindow *window : glow.windows())
        EXPECT_EQ(window->contentItem()->childItems().size(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(EdgeGlowTest, FlashesOncePerCard)
{
    const QUuid card = QUuid::createUuid();
    EXPECT_TRUE(glow.flash(card, CardFlash::orange));
    scheduler.advance(EdgeGlowController::kCloseDelay);
    EXPECT_EQ(glow.window(), nullptr);
    // The same card back from the queue: no second flash.
    EXPECT_FALSE(glow.flash(card, CardFlash::orange));
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_TRUE(glow.flash(QUuid::createUuid(), CardFlash::orange));
    EXPECT_NE(glow.window(), nullptr);
}

TEST_F(EdgeGlowTest, TheWindowsAreClickThroughOnTopAndFramelessWithTheStyleColours)
{
    glow.flash(CardFlash::green);
    ASSERT_NE(glow.window(), nullptr);
    for (QQuickWindow *window : glow.windows()) {
        const Qt::WindowFlags flags = window->flags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    }
    QQuickItem *view = glow.window()->contentItem()->childItems().value(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(
        view->property("primaryColor").value<QColor>(), EdgeGlowController::primaryColor(CardFlash::green));
    EXPECT_EQ(view->property("secondaryColor").value<QColor>(),
        EdgeGlowController::secondaryColor(CardFlash::green));
    EXPECT_NE(
        EdgeGlowController::primaryColor(CardFlash::red), EdgeGlowController::primaryColor(CardFlash::green));
    EXPECT_EQ(EdgeGlowController::secondaryColor(CardFlash::red),
        EdgeGlowController::secondaryColor(CardFlash::orange));
    EXPECT_NE(EdgeGlowController::secondaryColor(CardFlash::red),
        EdgeGlowController::secondaryColor(CardFlash::green));
}

// A glow whose compositor the test starts and stops, none at first.
struct EdgeGlowShapeTest : ::testing::Test
{
    void SetUp() override { overlay.setCompositing(false); }

    void setLevel(qreal level) const
    {
        for (QQuickWindow *window : glow.windows()) {
            QQuickItem *view = window->contentItem()->childItems().value(0);
            ASSERT_NE(view, nullptr);
            view->setProperty("pulsing", false);
            view->setProperty("level", level);
        }
    }
    // Holds the glow still at its brightest, as a still picture of it does.
    void holdLit() const { setLevel(0.95); }
    // What the glow's windows together keep of the screen, from its top left, each cut to its own
    // rectangle; none while they cover their whole rectangles.
    std::optional<QRegion> shape() const
    {
        const QPoint screen = QGuiApplication::primaryScreen()->geometry().topLeft();
        QRegion kept;
        int shaped = 0;
        for (QQuickWindow *window : glow.windows()) {
            if (const std::optional<QRegion> own = overlay.shape(*window)) {
                ++shaped;
                kept |= (*own & QRect(QPoint(0, 0), window->size())).translated(window->position() - screen);
            }
        }
        if (shaped == 0)
            return std::nullopt;
        EXPECT_EQ(shaped, glow.windows().size()) << "some of the glow's windows are shaped, some not";
        return kept;
    }

    QmlTestEngine qml;
    ManualScheduler scheduler;
    FakeOverlayWindows overlay;
    EdgeGlowController glow {qml.engine(), scheduler, &overlay};
};

TEST_F(EdgeGlowShapeTest, WithoutACompositorTheWindowsKeepOnlyTheBandTheyLight)
{
    glow.flash(CardFlash::red);
    ASSERT_NE(glow.window(), nullptr);
    EXPECT_EQ(shape(), QRegion()) << "the glow starts dark: nothing of the screen is covered";

    holdLit();
    ASSERT_TRUE(shape().has_value());
    const QRegion band = *shape();
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 200);
    // The rings start 3 px in from the screen's edge; the widest (38 px with
    // a 26 px blur) reaches 67 px in; the corners are rounded by 28 px.
    EXPECT_EQ(band.boundingRect(), QRect(3, 3, width - 6, height - 6));
    EXPECT_TRUE((band & QRect(67, 67, width - 134, height - 134)).isEmpty())
        << "the middle shows the desktop";
    const struct
    {
        const char *where;
        QPoint point;
        bool covered;
    } cases[] = {
        {"the screen's edge, outside the inset", {1, height / 2}, false},
        {"the band's outer edge on the left", {3, height / 2}, true},
        {"the band's inner edge on the left", {66, height / 2}, true},
        {"just inside the band on the left", {67, height / 2}, false},
        {"the top band", {width / 2, 30}, true},
        {"the bottom band", {width / 2, height - 30}, true},
        {"the right band", {width - 30, height / 2}, true},
        {"beyond the top left corner's curve", {6, 6}, false},
        {"within the top left corner's curve", {12, 12}, true},
        {"beyond the bottom right corner's curve", {width - 7, height - 7}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(band.contains(c.point), c.covered) << c.where;

    setLevel(0.0);
    EXPECT_EQ(shape(), QRegion()) << "dark again: nothing covered";

    SCOPED_TRACE("a second flash, lighting the same windows again, keeps them shaped");
    glow.flash(CardFlash::green);
    holdLit();
    EXPECT_EQ(shape(), band);
    scheduler.advance(EdgeGlowController::kCloseDelay);
    EXPECT_EQ(glow.window(), nullptr);
}

TEST_F(EdgeGlowShapeTest, ACompositorStartingOrStoppingSwitchesTheShapeOffAndOn)
{
    glow.flash(CardFlash::orange);
    holdLit();
    const std::optional<QRegion> band = shape();
    ASSERT_TRUE(band.has_value());
    overlay.setCompositing(true);
    EXPECT_EQ(shape(), std::nullopt) << "blended by the compositor, the glow covers the screen";
    setLevel(0.5);
    EXPECT_EQ(shape(), std::nullopt);
    setLevel(0.95);
    overlay.setCompositing(false);
    EXPECT_EQ(shape(), band);

    SCOPED_TRACE("a flash while a compositor runs leaves its windows whole");
    overlay.setCompositing(true);
    glow.flash(CardFlash::red);
    holdLit();
    EXPECT_EQ(shape(), std::nullopt);
}

// Four windows along the edges, whether input shapes hold or not (under XWayland they do not): one window
// over the whole screen took every click there, and cost the main thread the whole screen's area at its
// first frame and every frame after.
TEST(EdgeGlowStripsTest, ShowsInAWindowAlongEachEdgeOnlyAsDeepAsItsLight)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const struct
    {
        const char *desktop;
        bool shapesHonoured;
        double topBar;
        // Where input shapes do not hold, windows over the bar would take its clicks: the light
        // rings the area below it.
        int areaTop;
    } cases[] = {
        {"X11, no top bar", true, 0, 0},
        {"X11, a top bar of 32 px", true, 32, 0},
        {"XWayland, no top bar", false, 0, 0},
        {"XWayland, a top bar of 32 px", false, 32, 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktop);
        QmlTestEngine qml;
        ManualScheduler scheduler;
        FakeOverlayWindows overlay;
        overlay.shapesHonoured = c.shapesHonoured;
        Screen primary = FakeScreens::make(
            QGuiApplication::primaryScreen()->name(), QRectF(QPointF(0, 0), screen.size()), screen.height());
        primary.topInset = c.topBar;
        const FakeScreens screens({primary});
        EdgeGlowController glow {qml.engine(), scheduler, &overlay, &screens};
        glow.flash(CardFlash::red);
        const QList<QQuickWindow *> windows = glow.windows();
        ASSERT_EQ(windows.size(), 4);
        const QRect area = screen.adjusted(0, c.areaTop, 0, 0);
        const int w = area.width();
        const int h = area.height();
        // The widest ring reaches 67 px in from the area's edge.
        const QList<QRect> expected = {QRect(0, 0, w, 67), QRect(0, h - 67, w, 67), QRect(0, 67, 67, h - 134),
            QRect(w - 67, 67, 67, h - 134)};
        QRegion lit;
        QRegion band;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            QQuickWindow &window = *windows[i];
            EXPECT_EQ(window.geometry(), expected[i].translated(area.topLeft()));
            EXPECT_TRUE(window.flags().testFlag(Qt::WindowTransparentForInput));
            EXPECT_TRUE(window.flags().testFlag(Qt::BypassWindowManagerHint)) << "placed where it goes";
            QQuickItem *view = window.contentItem()->childItems().value(0);
            ASSERT_NE(view, nullptr);
            view->setProperty("pulsing", false);
            view->setProperty("level", 0.95);
            const QPoint offset = window.position() - area.topLeft();
            // What each window shows of the band, on the screen.
            lit |=
                (EdgeGlowController::band(*view, 1) & QRect(QPoint(0, 0), window.size())).translated(offset);
            band = EdgeGlowController::band(*view, 1).translated(offset);
        }
        EXPECT_EQ(lit, band) << "together the windows show the whole band, and only it";
        scheduler.advance(EdgeGlowController::kCloseDelay);
        EXPECT_TRUE(glow.windows().isEmpty());
    }
}

// Strips that take the pointer over their whole rectangles leave the screen as soon as the pulse is
// dark, though the glow is up until it closes, and come back with the next flash. A window that lets
// the pointer through stays on the screen until the glow closes.
TEST_F(EdgeGlowShapeTest, WhereInputShapesDoNotHoldTheStripsLeaveTheScreenOnceTheirLightIsDark)
{
    for (const bool honoured : {false, true}) {
        SCOPED_TRACE(honoured ? "input shapes hold" : "input shapes do not hold");
        overlay.shapesHonoured = honoured;
        glow.flash(CardFlash::red);
        const QList<QQuickWindow *> windows = glow.windows();
        ASSERT_EQ(windows.size(), 4);
        const auto withdrawn = [&] {
            return std::count_if(windows.begin(), windows.end(),
                [&](QQuickWindow *window) { return overlay.isWithdrawn(*window); });
        };
        const auto dark = [&] {
            return std::all_of(windows.begin(), windows.end(), [](QQuickWindow *window) {
                return window->contentItem()->childItems().value(0)->property("dark").toBool();
            });
        };
        EXPECT_EQ(withdrawn(), 0);
        ASSERT_TRUE(waitUntil(dark, 60'000));
        EXPECT_EQ(glow.windows(), windows) << "the glow is up until it closes";
        EXPECT_EQ(withdrawn(), honoured ? 0 : windows.size());

        glow.flash(CardFlash::green);
        EXPECT_FALSE(dark());
        EXPECT_EQ(withdrawn(), 0) << "lit again";
        scheduler.advance(EdgeGlowController::kCloseDelay);
        EXPECT_TRUE(glow.windows().isEmpty());
    }
}

TEST_F(EdgeGlowTest, GoneControllerLeavesNoPendingClose)
{
    {
        EdgeGlowController shortLived(qml.engine(), scheduler, nullptr);
        shortLived.flash(CardFlash::red);
        EXPECT_EQ(scheduler.pendingCount(), 1);
    }
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(3);
}

} // namespace
} // namespace brevane
