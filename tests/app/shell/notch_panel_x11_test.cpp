/*
 * Drives the notch panel and the centre card with a real pointer and keyboard on an X11 display
 * that has a window manager but no compositor. xdotool moves, clicks, types and reports which
 * window has the focus, while the models are changed directly in the process. The three scenario
 * functions are handed to runOnAnX11Display, which the tests call with the tools needed and a
 * function that prepares the desktop. Effects reach the process as events some time after the
 * input, so the scenarios poll with waitUntil. The terminal must hold the keyboard before a card
 * is posted, because it is the window the focus has to return to.
 */
#include "app/base/keychain.h"
#include "app/shell/hover_engine.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/surface/card_desktop.h"
#include "app/surface/center_card_controller.h"
#include "app/surface/display_prefs.h"
#include "core/calendar/timer_card.h"
#include "platform/dispatch/scheduler.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/screens/screens_qt.h"
#include "platform/screens/window_list.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/frame_settle.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Runs one command to its end, or until the wait runs out, so consecutive calls act in order. A
// command that fails to start or prints nothing gives an empty array, which the window queries
// below turn into 0.
QByteArray xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    process.waitForFinished(X11Session::kWaitMs);
    return process.readAllStandardOutput().trimmed();
}

// The server makes raw motion (what the pointer monitor listens to) only of
// relative moves, as of a real mouse: place the pointer next to the spot, then
// move it there by one pixel.
void moveTo(QPoint at)
{
    // For the spot (756, 5) the pointer is put at (755, 5) and then pushed by (1, 0).
    xdotool({u"mousemove"_s, QString::number(at.x() - 1), QString::number(at.y())});
    xdotool({u"mousemove_relative"_s, u"1"_s, u"0"_s});
}

void clickAt(QPoint at)
{
    // Going through moveTo lets the pointer monitor see the pointer arrive before the button goes
    // down.
    moveTo(at);
    xdotool({u"click"_s, u"1"_s});
}

// The window with the keyboard, and the one the window manager calls active.
quint64 focusedWindow()
{
    // Output that is not a number becomes 0, so 0 stands for no window known.
    return xdotool({u"getwindowfocus"_s}).toULongLong();
}
quint64 activeWindow()
{
    return xdotool({u"getactivewindow"_s}).toULongLong();
}

QPoint centreOnScreen(const QQuickItem &item)
{
    // The centre goes from the item's own coordinates to the scene's and then to the screen's,
    // rounded to whole pixels on the way. The item must already be in a window, or there is
    // nothing to map through.
    const QPointF scene = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    return item.window()->mapToGlobal(scene.toPoint());
}

// The other application: a terminal the window manager focused when it mapped.
struct Terminal
{
    quint64 window = 0;
};

Terminal frontTerminal()
{
    Terminal terminal;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Read again at each poll. Both answers have to agree and be other than 0, since two
            // failed queries would also agree.
            terminal.window = activeWindow();
            return terminal.window != 0 && focusedWindow() == terminal.window;
        },
        X11Session::kWaitMs))
        << "the terminal never took the keyboard";
    return terminal;
}

// Counts the presses that reach a window.
class PressCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False passes the event on, so counting a press does not keep it from the panel's
        // buttons.
        return false;
    }
    int presses = 0;
};

ActivityItem replyCard()
{
    // Persistent, so the card does not run out while the scenario moves, clicks and types. The
    // reply handle is there for the reply field that the scenarios look up.
    return ActivityItem {.title = u"Ada"_s,
        .message = u"Lunch at one?"_s,
        .persistent = true,
        .replyHandle = u"+15550100"_s,
        .openURL = u"sms:+15550100"_s};
}

// Pixels of that colour in the image, exactly.
int countOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    // The masks drop the alpha byte, so 0xFF0000FF counts as 0x0000FF. A blended edge pixel that
    // is off by one step does not count.
    return count;
}

void saveShot(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
    image.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/") + name);
}

// The shell's notch panel with the real notch view, hover engine, pointer and
// overlay windows on a display without a compositor; the cards' links and
// codes go to recording desktop layers.
struct NotchOnTheDisplay
{
    NotchOnTheDisplay()
    {
        // Runs in the constructor's body, when the engine, declared after surfaces, already
        // exists. The lambda holds this, so the object has to stay where it was made.
        surfaces.onSynced = [this] { engine.updateSurfaceHover(false, false); };
    }

    // Shows the panel with the pointer far from the notch.
    void show()
    {
        // A failed assertion leaves only this function, which is why callers wrap show() in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(overlay->compositing());
        moveTo(QPoint(100, 900));
        surfaces.syncSurfaces();
        ASSERT_EQ(surfaces.surfaces().size(), std::size_t(1));
        // Installed once the pointer is parked and the panel exists, so the move to the parking
        // spot is not taken for a hover.
        engine.installMouseMonitors();
        ASSERT_TRUE(waitUntil([&] { return panel().isExposed(); }, X11Session::kWaitMs));
    }

    // Valid only after show(), which asserts that there is exactly one surface; before that the
    // map is empty and begin() must not be dereferenced.
    [[nodiscard]] OverlaySurface &surface() const { return *surfaces.surfaces().begin()->second; }
    [[nodiscard]] QQuickView &panel() const { return static_cast<QQuickView &>(*surface().panel); }
    [[nodiscard]] QQuickItem *item(const char *name) const { return child(panel().rootObject(), name); }
    // Exactly 1.0 means fully shown; a card still on its way in, at 0.9 for instance, does not
    // count yet.
    [[nodiscard]] bool cardShown() const { return item("cardSlot")->property("amount").toDouble() == 1.0; }

    // The order of these members matters. Later ones are built from earlier ones, such as desktop
    // from opener and clipboard, and engine from surfaces. They are destroyed in reverse, so the
    // engine goes before the surfaces it works on.
    NotchViewRig views;
    QTemporaryDir dir;
    RecordingUrlOpener opener;
    RecordingClipboard clipboard;
    CardDesktop desktop {opener, clipboard};
    QtScreens screens {dir.filePath(u"no-drm"_s)};
    DisplayPrefs prefs {views.defaults};
    const std::unique_ptr<WindowList> windowList = makeSystemWindowList();
    const std::unique_ptr<PointerMonitor> pointer = makeSystemPointerMonitor();
    const std::unique_ptr<DragPasteboard> drag = makeSystemDragPasteboard();
    const std::unique_ptr<OverlayWindows> overlay = makeSystemOverlayWindows();
    const NotchViewModels models {.activity = &views.activity,
        .settings = &views.settings,
        .nowPlaying = &views.nowPlaying,
        .aiStore = &views.aiStore,
        .desktop = &desktop,
        .live = [this]() -> LiveActivityModel & { return views.live; }};
    NotchSurfaces surfaces {screens, prefs, views.settings, *windowList, *overlay, systemScheduler(),
        [this](
            OverlaySurface &surface) { return makeNotchPanel(views.qml.engine(), surface, models, true); }};
    HoverEngine engine {surfaces, *pointer, *drag, views.settings, views.activity,
        [] { return QList<LiveActivityKind> {}; }, systemScheduler()};
};

void notchCardOnTheDisplay()
{
    // On the offscreen platform there would be no X window for xdotool to click or focus.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    // Taken before the panel is made, so the window remembered is the terminal's and not the
    // panel's.
    const Terminal terminal = frontTerminal();
    NotchOnTheDisplay notch;
    ASSERT_NO_FATAL_FAILURE(notch.show());
    NotchViewRig &views = notch.views;
    QQuickView &panel = notch.panel();
    X11TestClient screen(qgetenv("DISPLAY"));

    views.activity.post(replyCard());
    QQuickItem *field = child(panel.rootObject(), "replyField");
    ASSERT_NE(field, nullptr);
    {
        SCOPED_TRACE("the card shows; the terminal keeps the keyboard");
        ASSERT_TRUE(waitUntil([&] { return notch.cardShown(); }, X11Session::kWaitMs));
        const QImage shot = screen.grab(QRect(0, 0, 1512, 820));
        saveShot(shot, u"notch-card-without-compositor.png"_s);
        // The point (40, 40) is inside the 1512 by 820 band but far from the centred card, so blue
        // there shows that the window does not cover its whole band.
        EXPECT_EQ(shot.pixel(40, 40) & 0xFFFFFF, 0x0000FFu) << "the desktop shows beside the card";
        // More than 619,920 of the 1,239,840 pixels must still be the desktop's blue.
        EXPECT_GT(countOf(shot, 0x0000FF), 1512 * 820 / 2);
        EXPECT_EQ(focusedWindow(), terminal.window);
        EXPECT_EQ(activeWindow(), terminal.window);
    }
    {
        SCOPED_TRACE("the pointer opens the card's reply field; a click into it takes the typing");
        // The middle of the 1512-wide screen, five pixels below its top edge, where the notch
        // sits.
        moveTo(QPoint(756, 5));
        // An item can be visible while its layout still gives it no width, so both are awaited
        // before its centre is used.
        ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->width() > 0; }, X11Session::kWaitMs));
        // Where the field lands once the card has grown to show it.
        QPoint at;
        ASSERT_TRUE(settleAcrossFrames<QPoint>(
            panel, [&] { return centreOnScreen(*field); }, at, X11Session::kWaitMs));
        clickAt(at);
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == panel.winId(); }, X11Session::kWaitMs));
        // The server moves the focus first and Qt learns of it from a later event. Typing before
        // the field has active focus could lose the first letters.
        EXPECT_TRUE(
            waitUntil([&] { return panel.isActive() && field->hasActiveFocus(); }, X11Session::kWaitMs));
        // No window is named, so the keys go to whichever window has the keyboard; the text in the
        // field shows it was this one.
        xdotool({u"type"_s, u"hello"_s});
        EXPECT_TRUE(waitUntil([&] { return field->property("text") == u"hello"_s; }, X11Session::kWaitMs))
            << field->property("text").toString().toStdString();
    }
    {
        SCOPED_TRACE("the card goes: the keyboard goes back to the terminal");
        views.activity.dismiss(views.activity.current()->id);
        // The server's focus and the window manager's active window are separate records, so each
        // is awaited on its own.
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == terminal.window; }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == terminal.window; }, X11Session::kWaitMs));
    }
}

// Presses of a real mouse on cards that pass by: a button is pressed, a card
// without one lets the click through.
void passingCardButtonsOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    NotchOnTheDisplay notch;
    QList<TimerCardAction> timerActions;
    notch.views.activity.onTimerAction = [&](TimerCardAction action) { timerActions << action; };
    ASSERT_NO_FATAL_FAILURE(notch.show());
    ActivityModel &activity = notch.views.activity;
    QQuickView &panel = notch.panel();
    PressCounter presses;
    panel.installEventFilter(&presses);

    // Where a control of the card on show sits once the card has grown to show it.
    const auto clickOn = [&](const char *name) {
        // The assertions in this lambda end only the lambda. The scenario goes on and its later
        // checks fail as well.
        ASSERT_TRUE(waitUntil([&] { return notch.cardShown(); }, X11Session::kWaitMs));
        QQuickItem *control = notch.item(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        // This first move makes the card react to the pointer and grow, which can shift the
        // control. Only the centre measured after that is clicked.
        moveTo(centreOnScreen(*control));
        QPoint at;
        ASSERT_TRUE(settleAcrossFrames<QPoint>(
            panel, [&] { return centreOnScreen(*control); }, at, X11Session::kWaitMs));
        clickAt(at);
    };

    PomodoroRun run = PomodoroRun::started(QDateTime::currentDateTime());
    // One step on from the start the first work block is over, which gives the title "Block 1
    // done" checked below.
    run = run.advanced(QDateTime::currentDateTime(), PomodoroPlan {});
    const ActivityItem blockDone = TimerCard::make(PomodoroPhase::work, run, PomodoroPlan {});
    ASSERT_FALSE(blockDone.persistent);
    ASSERT_EQ(blockDone.title, u"Block 1 done"_s);
    {
        SCOPED_TRACE("the focus timer's passing card: Stop timer stops it and the card goes");
        activity.post(blockDone);
        clickOn("timerButton1");
        EXPECT_TRUE(waitUntil([&] { return !activity.hasCurrent(); }, X11Session::kWaitMs));
        EXPECT_EQ(timerActions, QList<TimerCardAction> {TimerCardAction::stop});
        // Exactly one press reached the panel, so the window was taking input when the button went
        // down.
        EXPECT_EQ(presses.presses, 1);
    }
    // Parks the pointer again, so that the next card is not hovered from the moment it appears.
    moveTo(QPoint(100, 900));
    {
        SCOPED_TRACE("a script's passing card: its link opens");
        activity.post(ActivityItem {.title = u"Deploy finished"_s,
            .duration = 10,
            .openURL = u"https://example.com"_s,
            .origin = CardOrigin::automation});
        ASSERT_TRUE(waitUntil([&] { return notch.cardShown(); }, X11Session::kWaitMs));
        // The label is checked before the click, because the click makes the card go. It shows
        // only the host of the link.
        EXPECT_EQ(notch.item("openButton")->property("text").toString(), u"Open example.com"_s);
        clickOn("openButton");
        EXPECT_TRUE(waitUntil([&] { return !notch.opener.opened().isEmpty(); }, X11Session::kWaitMs));
        EXPECT_EQ(notch.opener.opened(), QList<QUrl> {QUrl(u"https://example.com"_s)});
        EXPECT_TRUE(waitUntil([&] { return !activity.hasCurrent(); }, X11Session::kWaitMs));
    }
    moveTo(QPoint(100, 900));
    {
        SCOPED_TRACE("a passing card without a button lets the click through");
        // The counter keeps the presses of the earlier steps, so only a rise above this value
        // matters.
        const int before = presses.presses;
        activity.post(ActivityItem {.title = u"Build passed"_s, .message = u"All green"_s, .duration = 10});
        clickOn("cardTitle");
        // Hovering proves that the pointer was over the card. A press that never arrives then
        // means it was let through, not that it missed.
        EXPECT_TRUE(waitUntil([&] { return activity.hovering(); }, X11Session::kWaitMs));
        // Passes by waiting out the full second without a press.
        EXPECT_FALSE(waitUntil([&] { return presses.presses > before; }, 1000));
        EXPECT_TRUE(panel.flags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(activity.hasCurrent());
    }
    panel.removeEventFilter(&presses);
}

// The centre card with a reply field on a display with a window manager.
void centreCardOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    NotchViewRig views;
    CenterCardController controller;
    controller.setUp(views.activity, views.aiStore, nullptr, views.qml.engine());
    // The panel exists as soon as setUp has run, before there is a card to show.
    QQuickView &card = *controller.panel();
    const Terminal terminal = frontTerminal();

    views.activity.post(replyCard());
    // No shell is connected here, so the scenario itself tells the controller about each change of
    // card: after the post here, and after the dismissal at the end.
    controller.currentCardChanged(true, true);
    QQuickItem *field = child(card.rootObject(), "replyField");
    ASSERT_NE(field, nullptr);
    {
        SCOPED_TRACE("the card shows with its reply field; the terminal keeps the keyboard");
        ASSERT_TRUE(waitUntil([&] { return card.isExposed(); }, X11Session::kWaitMs));
        // The window manager decides on focus as it maps the window: give it time.
        EXPECT_FALSE(waitUntil([&] { return focusedWindow() != terminal.window; }, 1500));
        // The focus could stay put while the window manager already calls the card active, so this
        // is checked too.
        EXPECT_EQ(activeWindow(), terminal.window);
    }
    {
        SCOPED_TRACE("a click into the field takes the typing");
        clickAt(centreOnScreen(*field));
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == card.winId(); }, X11Session::kWaitMs));
        EXPECT_TRUE(
            waitUntil([&] { return card.isActive() && field->hasActiveFocus(); }, X11Session::kWaitMs));
        xdotool({u"type"_s, u"hello"_s});
        EXPECT_TRUE(waitUntil([&] { return field->property("text") == u"hello"_s; }, X11Session::kWaitMs))
            << field->property("text").toString().toStdString();
    }
    {
        SCOPED_TRACE("the card goes: the keyboard goes back to the terminal");
        views.activity.dismiss(views.activity.current()->id);
        // hasCurrent() is read after the dismissal, so the controller is told that no card is
        // left.
        controller.currentCardChanged(views.activity.hasCurrent(), true);
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == terminal.window; }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == terminal.window; }, X11Session::kWaitMs));
    }
}

// A private display (this process draws offscreen) with a terminal that has
// the keyboard, on a blue desktop without a compositor.
void prepareDisplay(X11Session &session)
{
    // The blue has to be the 0x0000FF that the screenshot checks count.
    ASSERT_TRUE(session.run(u"xsetroot"_s, {u"-solid"_s, u"#0000ff"_s}));
    // 60 columns by 10 rows at (200, 850): below the 820 pixels that are grabbed, and to the right
    // of the parked pointer at x 100. It is spawned, not run, because it must stay open.
    session.spawn(u"xterm"_s, {u"-geometry"_s, u"60x10+200+850"_s});
}

const QStringList kTools = {u"xdotool"_s, u"xterm"_s, u"xsetroot"_s};

TEST(NotchPanelX11Test, AClickIntoANotchCardsReplyFieldTakesTypingAndGivesItBack)
{
    runOnAnX11Display(notchCardOnTheDisplay, kTools, prepareDisplay);
}

TEST(NotchPanelX11Test, ButtonsOfAPassingCardTakeARealClickAndACardWithoutLetsItThrough)
{
    runOnAnX11Display(passingCardButtonsOnTheDisplay, kTools, prepareDisplay);
}

TEST(NotchPanelX11Test, TheCentreCardShowsWithoutTakingTheKeyboardUntilItsFieldIsClicked)
{
    runOnAnX11Display(centreCardOnTheDisplay, kTools, prepareDisplay);
}

} // namespace
} // namespace brevane
