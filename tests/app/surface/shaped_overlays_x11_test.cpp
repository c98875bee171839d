#include "app/base/keychain.h"
#include "app/surface/center_card_controller.h"
#include "app/surface/edge_glow_controller.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/frame_settle.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <xcb/shape.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr QRgb kDesktop = 0x0000FF;
constexpr QSize kScreen(1512, 982);

bool isDesktop(QRgb pixel, QRgb desktop = kDesktop)
{
    return (pixel & 0xFFFFFF) == (desktop & 0xFFFFFF);
}

// The brightest of the pixel's channels: what tells a colour from black.
int brightness(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

// Pixels of the image outside `drawn` that do not show the desktop.
int hiddenDesktop(const QImage &image, const QRect &drawn, QRgb desktop = kDesktop)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += !drawn.contains(x, y) && !isDesktop(image.pixel(x, y), desktop);
    }
    return count;
}

// Pixels of the image inside `drawn` that show the desktop.
int desktopWithin(const QImage &image, const QRect &drawn, QRgb desktop)
{
    int count = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            count += isDesktop(image.pixel(x, y), desktop);
    }
    return count;
}

void saveShot(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
    image.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/") + name);
}

// Whether the window has a bounding shape of its own (else it covers its rectangle).
bool shaped(const QWindow &window)
{
    const Xcb::Display display = Xcb::connect(qgetenv("DISPLAY"));
    if (!display.connection)
        return false;
    const auto id = xcb_window_t(window.winId());
    const Xcb::Reply<xcb_shape_query_extents_reply_t> extents = Xcb::take(
        display.connection, xcb_shape_query_extents_reply, xcb_shape_query_extents(display.connection, id));
    const bool result = extents && extents->bounding_shaped;
    xcb_disconnect(display.connection);
    return result;
}

// Whether the window is mapped, with its ancestors: what it draws shows.
bool viewable(const QWindow &window)
{
    const Xcb::Display display = Xcb::connect(qgetenv("DISPLAY"));
    if (!display.connection)
        return false;
    const auto id = xcb_window_t(window.winId());
    const Xcb::Reply<xcb_get_window_attributes_reply_t> attributes = Xcb::take(display.connection,
        xcb_get_window_attributes_reply, xcb_get_window_attributes(display.connection, id));
    const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    xcb_disconnect(display.connection);
    return result;
}

// A compositing manager on the display, for as long as it lives.
class Compositor
{
public:
    explicit Compositor(OverlayWindows &overlay)
    {
        m_process.start(u"picom"_s, {u"--backend"_s, u"xrender"_s});
        EXPECT_TRUE(waitUntil([&] { return overlay.compositing(); }, X11Session::kWaitMs))
            << "picom never took the screen";
    }
    ~Compositor() { X11Session::stop(m_process); }
    Q_DISABLE_COPY_MOVE(Compositor)

private:
    QProcess m_process;
};

// What the window draws shows on the screen, with the desktop's colour.
using DrawnShows = std::function<bool(const QImage &shot, bool compositing, QRgb desktop)>;

// What a person sees of windows drawing `drawn` (screen pixels) on the blue
// desktop: without a compositor, the windows shaped and the desktop all around
// `drawn`; with one, the windows whole and blended, the desktop all around the
// windows; without one again, shaped again.
// A compositor paints the desktop as it does for a root without a picture (not
// black): its colour is read at `desktopSpot`, where the window draws nothing.
// Screenshots go to the gallery as <name>-without-compositor.png and so on.
void showsTheDesktopAroundIt(OverlayWindows &overlay, const QList<const QWindow *> &windows,
    const QRect &drawn, QPoint desktopSpot, const DrawnShows &drawnShows, const QString &name)
{
    X11TestClient screen(qgetenv("DISPLAY"));
    const QRect whole(QPoint(0, 0), kScreen);
    QRect windowed;
    for (const QWindow *window : windows)
        windowed |= window->geometry();
    const auto allShaped = [&](bool shape) {
        return std::all_of(windows.cbegin(), windows.cend(),
            [shape](const QWindow *window) { return shaped(*window) == shape; });
    };
    // The screen once `drawn` shows and nothing hides the desktop elsewhere.
    const auto settled = [&](const QString &shotName) {
        QImage shot;
        QRgb desktop = kDesktop;
        const bool settles = waitUntil(
            [&] {
                shot = screen.grab(whole);
                desktop = overlay.compositing() ? shot.pixel(desktopSpot) : kDesktop;
                // Blended, the window's own shadow around what it draws shows too.
                const QRect covered = overlay.compositing() ? windowed : drawn;
                return brightness(desktop) > 100 && drawnShows(shot, overlay.compositing(), desktop)
                    && hiddenDesktop(shot, covered, desktop) == 0;
            },
            X11Session::kWaitMs);
        saveShot(shot, shotName);
        EXPECT_GT(brightness(desktop), 100) << "the desktop is not black";
        EXPECT_TRUE(drawnShows(shot, overlay.compositing(), desktop)) << "what the window draws shows";
        return settles;
    };
    {
        SCOPED_TRACE("no compositor: shaped, the desktop shows around what it draws");
        ASSERT_FALSE(overlay.compositing());
        EXPECT_TRUE(allShaped(true));
        EXPECT_TRUE(settled(name + u"-without-compositor.png"_s));
    }
    {
        SCOPED_TRACE("a compositor starts: the window covers its rectangle again, blended");
        const Compositor compositor(overlay);
        EXPECT_TRUE(waitUntil([&] { return allShaped(false); }, X11Session::kWaitMs));
        EXPECT_TRUE(settled(name + u"-with-compositor.png"_s));
    }
    {
        SCOPED_TRACE("the compositor stops: shaped again");
        EXPECT_TRUE(waitUntil([&] { return !overlay.compositing(); }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return allShaped(true); }, X11Session::kWaitMs));
        EXPECT_TRUE(settled(name + u"-after-compositor.png"_s));
    }
}

void edgeGlowOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const std::unique_ptr<OverlayWindows> overlay = makeSystemOverlayWindows();
    ASSERT_FALSE(overlay->compositing());
    QmlTestEngine qml;
    ManualScheduler scheduler;
    EdgeGlowController glow(qml.engine(), scheduler, overlay.get());
    X11TestClient screen(qgetenv("DISPLAY"));
    // The middle of the screen, within the band the glow lights along the edges.
    const QRect middle = QRect(QPoint(0, 0), kScreen).adjusted(67, 67, -67, -67);
    const auto lit = [](QRgb pixel) { return qRed(pixel) > 120 && qBlue(pixel) < 120; };

    glow.flash(CardFlash::red);
    const QList<QQuickWindow *> windows = glow.windows();
    ASSERT_FALSE(windows.isEmpty());
    QList<const QWindow *> shown;
    const auto setLevel = [&](qreal level) {
        for (QQuickWindow *window : windows)
            window->contentItem()->childItems().value(0)->setProperty("level", level);
    };
    for (QQuickWindow *window : windows) {
        QQuickItem *view = window->contentItem()->childItems().value(0);
        ASSERT_NE(view, nullptr);
        // The pulse held still (its timing is wall-clock time, which a loaded
        // machine may spend before the first frame), dark as it starts.
        view->setProperty("pulsing", false);
        shown.append(window);
    }
    setLevel(0.0);
    const QRect whole(QPoint(0, 0), kScreen);
    {
        SCOPED_TRACE("dark, the glow's windows cover nothing");
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(
                    shown.cbegin(), shown.cend(), [](const QWindow *w) { return viewable(*w); });
            },
            X11Session::kWaitMs));
        EXPECT_EQ(hiddenDesktop(screen.grab(whole), {}), 0);
    }
    {
        SCOPED_TRACE("the glow brightens: its band lights, the middle stays the desktop");
        setLevel(0.95);
        EXPECT_TRUE(waitUntil(
            [&] {
                return lit(screen.grab(QRect(20, kScreen.height() / 2, 1, 1)).pixel(0, 0))
                    && isDesktop(
                        screen.grab(QRect(kScreen.width() / 2, kScreen.height() / 2, 1, 1)).pixel(0, 0));
            },
            X11Session::kWaitMs));
    }
    showsTheDesktopAroundIt(
        *overlay, shown, QRect(QPoint(0, 0), kScreen), middle.center(),
        [&](const QImage &shot, bool compositing, QRgb desktop) {
            // The band's faint inner edge: blended with the desktop by a
            // compositor, else over the black of the shaped windows' own pixels.
            const int innerEdge = brightness(shot.pixel(64, kScreen.height() / 2));
            // Each edge's band lit, the strip of the inset and the middle the desktop.
            return (compositing ? innerEdge > 100 : innerEdge < 60)
                && lit(shot.pixel(20, kScreen.height() / 2))
                && lit(shot.pixel(kScreen.width() - 20, kScreen.height() / 2))
                && lit(shot.pixel(kScreen.width() / 2, 20))
                && lit(shot.pixel(kScreen.width() / 2, kScreen.height() - 20))
                && isDesktop(shot.pixel(1, kScreen.height() / 2), desktop)
                && desktopWithin(shot, middle, desktop) == middle.width() * middle.height();
        },
        u"edge-glow"_s);
    SCOPED_TRACE("dark again at the pulse's end: the desktop everywhere");
    setLevel(0.0);
    EXPECT_TRUE(waitUntil([&] { return hiddenDesktop(screen.grab(whole), {}) == 0; }, X11Session::kWaitMs));
}

void centreCardOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    const std::unique_ptr<OverlayWindows> overlay = makeSystemOverlayWindows();
    ASSERT_FALSE(overlay->compositing());
    NotchViewRig views;
    CenterCardController controller(overlay.get());
    controller.setUp(views.activity, views.aiStore, nullptr, views.qml.engine());
    QQuickView &window = *controller.panel();
    views.activity.post(ActivityItem {.title = u"Ada"_s, .message = u"Lunch at one?"_s, .persistent = true});
    controller.currentCardChanged(true, true);
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, X11Session::kWaitMs));
    const QQuickItem *card = window.rootObject()->findChild<QQuickItem *>(u"centerCard"_s);
    ASSERT_NE(card, nullptr);
    // The card where it shows on the screen, once the window follows its height.
    QRect drawn;
    ASSERT_TRUE(settleAcrossFrames<QRect>(
        window,
        [&] {
            return card->mapRectToScene(card->boundingRect())
                .toAlignedRect()
                .translated(window.mapToGlobal(QPoint(0, 0)));
        },
        drawn, X11Session::kWaitMs));
    ASSERT_GT(drawn.width(), 100);
    ASSERT_GT(drawn.height(), 40);
    showsTheDesktopAroundIt(
        *overlay, {&window}, drawn, QPoint(5, kScreen.height() - 5),
        [&](const QImage &shot, bool compositing, QRgb desktop) {
            // The rounded corner: the desktop blended in by a compositor, else
            // the black of a shape left square there.
            const int corner = brightness(shot.pixel(drawn.topLeft() + QPoint(1, 1)));
            // The card's body is drawn over the desktop; only its rounded corners may show it.
            return (compositing ? corner > 100 : corner < 60)
                && desktopWithin(shot, drawn.adjusted(22, 22, -22, -22), desktop) == 0;
        },
        u"centre-card"_s);
}

// A private display with a window manager and a blue desktop, no compositor
// (this process draws offscreen).
void blueDesktop(X11Session &session)
{
    ASSERT_TRUE(session.run(u"xsetroot"_s, {u"-solid"_s, u"#0000ff"_s}));
}

const QStringList kTools = {u"xsetroot"_s, u"picom"_s};

TEST(ShapedOverlaysX11Test, TheEdgeGlowLightsItsBandAndLeavesTheDesktopInTheMiddle)
{
    runOnAnX11Display(edgeGlowOnTheDisplay, kTools, blueDesktop, kScreen);
}

TEST(ShapedOverlaysX11Test, TheCentreCardShowsTheDesktopAroundIt)
{
    runOnAnX11Display(centreCardOnTheDisplay, kTools, blueDesktop, kScreen);
}

} // namespace
} // namespace brevane
