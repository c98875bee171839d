/*
 * Checks that a notch panel without a compositor cuts its window and its shape down to what the
 * view draws. The fixture has NotchSurfaces make a real panel over a fake overlay, and the tests
 * read back from that overlay the shape the panel gave itself. Each step changes the models, waits
 * in settledShape, then compares the shape and the window's rectangle with the items drawn. The
 * wait comes before the geometry is read, because the window can still change while the view
 * animates.
 */
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "tests/app/shell/notch_surfaces_rig.h"
#include "tests/app/surface/notch_view_rig.h"

#include <QElapsedTimer>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// How far a card's or a panel's shadow reaches beyond it, at most.
constexpr int kShadow = 40;

// The real notch view in a real panel on the laptop screen in the tab style,
// with overlay windows whose compositor the test starts and stops.
class NotchPanelShapeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The laptop screen has no notch, so without a stored style it would be quiet and end up
        // drawing nothing at rest. Style and compositor state are both set before syncSurfaces
        // makes the panel, so it starts out with them.
        rig.prefs.setStyle(SurfaceStyle::tab, NotchSurfacesRig::laptop());
        rig.overlay.setCompositing(false);
        surfaces = std::make_unique<NotchSurfaces>(rig.screens, rig.prefs, rig.settings, rig.windowList,
            rig.overlay, rig.scheduler, [this](OverlaySurface &surface) {
                return makeNotchPanel(views.qml.engine(), surface, models, false);
            });
        surfaces->syncSurfaces();
        surface = surfaces->surfaces().at(u"eDP-1"_s).get();
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return panel().isExposed(); }));
    }

    QQuickWindow &panel() const { return *surface->panel; }
    QQuickItem *view() const { return static_cast<QQuickView &>(panel()).rootObject(); }
    // The window's rectangle within the band its view is laid out over.
    QRect windowInBand() const
    {
        const QRect band = static_cast<KeyablePanel &>(panel()).band();
        return panel().geometry().translated(-band.topLeft());
    }
    // The shape the panel gave itself, once it has stayed the same for half a
    // second (longer than any of the view's animations takes to settle).
    QRegion settledShape()
    {
        std::optional<QRegion> last = rig.overlay.shape(panel());
        for (int attempt = 0; attempt < 20; ++attempt) {
            QElapsedTimer still;
            still.start();
            // Each attempt runs the event loop for half a second in slices of up to 20 ms, so 20
            // attempts give up after about ten seconds.
            while (still.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const std::optional<QRegion> now = rig.overlay.shape(panel());
            // Two equal readings without a value do not count as settled: a window that stays
            // unshaped ends in the failure below.
            if (now.has_value() && now == last)
                return *now;
            last = now;
        }
        ADD_FAILURE() << "the shape never settled";
        return last.value_or(QRegion());
    }
    NotchViewRig views;
    NotchSurfacesRig rig;
    const NotchViewModels models {.activity = &views.activity,
        .settings = &views.settings,
        .nowPlaying = &views.nowPlaying,
        .aiStore = &views.aiStore,
        .live = [this]() -> LiveActivityModel & { return views.live; }};
    // Declared after views, rig and models, so it is destroyed before them: its panel factory
    // reads the models and the view rig.
    std::unique_ptr<NotchSurfaces> surfaces;
    OverlaySurface *surface = nullptr;
};

TEST_F(NotchPanelShapeTest, WithoutACompositorThePanelIsShapedToWhatItDraws)
{
    const QSizeF tab = surface->layout.collapsedSize();
    ASSERT_GT(tab.width(), 0);
    const QRect restingTab = QRectF((1512 - tab.width()) / 2, 0, tab.width(), tab.height()).toAlignedRect();
    {
        SCOPED_TRACE("at rest: the notch tab alone, in a window only as large as the tab");
        const QRegion shape = settledShape();
        // The window keeps one spare pixel left, right and below, but none above, where the screen
        // ends. For a 110 by 24 tab starting at (1512 - 110) / 2 = 701, it would start at 700 and
        // measure 112 by 25.
        EXPECT_EQ(windowInBand(), restingTab.adjusted(-1, 0, 1, 1));
        // The shape is relative to the window, so it is moved by the window's place in the band
        // before the two are compared.
        EXPECT_EQ(shape.translated(windowInBand().topLeft()), QRegion(restingTab));
    }
    {
        SCOPED_TRACE("a card: the card under its strip, nothing beside or below it");
        views.activity.post(
            ActivityItem {.title = u"Ada"_s, .message = u"Lunch at one?"_s, .persistent = true});
        const QRegion shape = settledShape();
        const QQuickItem *card = child(view(), "cardSlot");
        ASSERT_NE(card, nullptr);
        const QRect drawn = card->mapRectToScene(card->boundingRect()).toAlignedRect();
        EXPECT_TRUE(shape.contains(drawn.center()));
        EXPECT_FALSE(shape.contains(QPoint(drawn.left() - kShadow, drawn.center().y())));
        EXPECT_FALSE(shape.contains(QPoint(drawn.right() + kShadow, drawn.center().y())));
        EXPECT_FALSE(shape.contains(QPoint(drawn.center().x(), drawn.bottom() + kShadow)));
        EXPECT_LT(shape.boundingRect().bottom(), 400);
        EXPECT_EQ(windowInBand().top(), 0);
        EXPECT_LT(windowInBand().width(), drawn.width() + 2 * kShadow)
            << "the window holds the card and its strip";
        EXPECT_LT(windowInBand().bottom(), drawn.bottom() + kShadow);
    }
    {
        SCOPED_TRACE("the open panel: its tiles' area, nothing below it");
        // current() must hold an item here, which is why the card was posted as persistent: it has
        // to outlast the waits above.
        views.activity.dismiss(views.activity.current()->id);
        surface->layout.setHovering(true);
        const QRegion shape = settledShape();
        const QQuickItem *open = child(view(), "expandedPanel");
        ASSERT_NE(open, nullptr);
        const QRect drawn = open->mapRectToScene(open->boundingRect()).toAlignedRect();
        EXPECT_TRUE(shape.contains(drawn.center()));
        EXPECT_FALSE(shape.contains(QPoint(drawn.center().x(), drawn.bottom() + kShadow)));
        EXPECT_FALSE(windowInBand().contains(QPoint(10, 400)));
        EXPECT_LT(windowInBand().bottom(), drawn.bottom() + kShadow);
    }
    {
        SCOPED_TRACE("closed again in the quiet style: nothing drawn, nothing left of the window");
        surface->layout.setHovering(false);
        rig.prefs.setStyle(SurfaceStyle::quiet, NotchSurfacesRig::laptop());
        surfaces->syncSurfaces();
        // An empty region is not the same as no region: empty means shaped to nothing, while
        // nullopt means the window is not shaped at all.
        EXPECT_EQ(settledShape(), QRegion());
        EXPECT_TRUE(rig.overlay.isWithdrawn(panel())) << "the window is off the screen";
    }
}

TEST_F(NotchPanelShapeTest, ACompositorStartingOrStoppingSwitchesTheShapeOffAndOn)
{
    const QRegion resting = settledShape();
    ASSERT_FALSE(resting.isEmpty());
    rig.overlay.setCompositing(true);
    EXPECT_EQ(rig.overlay.shape(panel()), std::nullopt)
        << "blended by the compositor, the panel covers its band";
    views.activity.post(ActivityItem {.title = u"Ada"_s, .persistent = true});
    // This passes by running out its 500 ms, the time the new card gets to draw frames that could
    // wrongly bring a shape back.
    EXPECT_FALSE(waitUntil([&] { return rig.overlay.shape(panel()).has_value(); }, 500))
        << "frames drawn under a compositor leave the window unshaped";
    // The card goes before the compositor does, so the panel is back at rest and its new shape can
    // be compared with the first one.
    views.activity.dismiss(views.activity.current()->id);
    rig.overlay.setCompositing(false);
    EXPECT_EQ(settledShape(), resting);
}

} // namespace
} // namespace brevane
