#include "app/base/keychain.h"
#include "app/calendar/reminders_model.h"
#include "app/shell/hover_engine.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/surface/display_prefs.h"
#include "platform/dispatch/scheduler.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/screens/screens_qt.h"
#include "platform/screens/window_list.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Set in the child process that draws on the private display.
constexpr char kPanelChildVariable[] = "BREVANE_EXPANDED_PANEL_X11_CHILD";
constexpr QRgb kBlueDesktop = 0x0000FF;

bool runXdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

// The server makes raw motion (what the pointer monitor listens to) only of
// relative moves, as of a real mouse: place the pointer next to the spot, then
// move it there by one pixel.
void pointTo(QPoint at)
{
    runXdotool({u"mousemove"_s, QString::number(at.x() - 1), QString::number(at.y())});
    runXdotool({u"mousemove_relative"_s, u"1"_s, u"0"_s});
}

// Moves the pointer by hand, in small steps, from where it is to `to`.
void glide(QPoint from, QPoint to, int steps = 24)
{
    QPoint at = from;
    for (int step = 1; step <= steps; ++step) {
        const QPoint next = from + (to - from) * step / steps;
        const QPoint by = next - at;
        runXdotool({u"mousemove_relative"_s, u"--"_s, QString::number(by.x()), QString::number(by.y())});
        at = next;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return count;
}

// The shell's panel with the real notch view, hover engine, pointer, drag
// clipboard and overlay windows, on a display without a compositor.
struct PanelOnTheDisplay
{
    PanelOnTheDisplay()
    {
        models = NotchViewModels {.activity = &views.activity,
            .settings = &views.settings,
            .nowPlaying = &views.nowPlaying,
            .aiStore = &views.aiStore,
            .live = [this]() -> LiveActivityModel & { return views.live; },
            .panel = PanelModels {.shelf = &views.shelf,
                .battery = &views.battery,
                .calendar = &views.calendar,
                .reminders = &reminders,
                .timer = &views.timer,
                .lyrics = &views.lyrics,
                .audioLevels = &views.audioLevels,
                .volume = &views.volume}};
        surfaces = std::make_unique<NotchSurfaces>(screens, prefs, views.settings, *windowList, *overlay,
            systemScheduler(), [this](OverlaySurface &surface) {
                return makeNotchPanel(views.qml.engine(), surface, models, true);
            });
        engine = std::make_unique<HoverEngine>(
            *surfaces, *pointer, *drag, views.settings, views.activity,
            [] { return QList<LiveActivityKind> {}; }, systemScheduler());
        surfaces->onSynced = [this] { engine->updateSurfaceHover(false, false); };
        surfaces->syncSurfaces();
        engine->installMouseMonitors();
    }
    ~PanelOnTheDisplay()
    {
        engine.reset();
        surfaces.reset();
    }
    Q_DISABLE_COPY_MOVE(PanelOnTheDisplay)

    [[nodiscard]] OverlaySurface &surface() const { return *surfaces->surfaces().begin()->second; }
    [[nodiscard]] QQuickView &panel() const { return static_cast<QQuickView &>(*surface().panel); }
    [[nodiscard]] double panelAmount() const
    {
        return child(panel().rootObject(), "panelSlot")->property("amount").toDouble();
    }

    NotchViewRig views;
    // Tasks on the real clock, so that a tick completes as it does for a person.
    FakeCalendarStore reminderStore;
    RemindersModel reminders {reminderStore, systemScheduler(), nullptr};
    QTemporaryDir dir;
    QtScreens screens {dir.filePath(u"no-drm"_s)};
    DisplayPrefs prefs {views.defaults};
    std::unique_ptr<WindowList> windowList = makeSystemWindowList();
    std::unique_ptr<PointerMonitor> pointer = makeSystemPointerMonitor();
    std::unique_ptr<DragPasteboard> drag = makeSystemDragPasteboard();
    std::unique_ptr<OverlayWindows> overlay = makeSystemOverlayWindows();
    NotchViewModels models;
    std::unique_ptr<NotchSurfaces> surfaces;
    std::unique_ptr<HoverEngine> engine;
};

void hoverOpensAndLeavingCloses()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    pointTo(QPoint(100, 900));
    PanelOnTheDisplay display;
    ASSERT_EQ(display.surfaces->surfaces().size(), std::size_t(1));
    ASSERT_TRUE(waitUntil([&] { return display.panel().isExposed(); }, X11Session::kWaitMs));
    X11TestClient screen(qgetenv("DISPLAY"));
    const int centre = 1512 / 2;
    {
        SCOPED_TRACE("the pointer comes to the notch: the panel opens, drawn");
        pointTo(QPoint(centre, 5));
        ASSERT_TRUE(waitUntil([&] { return display.surface().layout.hovering(); }, X11Session::kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return display.panelAmount() == 1.0; }, X11Session::kWaitMs));
        QQuickItem *panel = child(display.panel().rootObject(), "expandedPanel");
        // On the screen: the window covers only what the view draws.
        const QRect drawn = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()))
                                .toRect()
                                .translated(display.panel().position());
        QImage shot;
        // What the panel draws reaches the screen once the window is shaped to it.
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = screen.grab(QRect(0, 0, 1512, 600));
                return (shot.pixel(drawn.center()) & 0xFFFFFF) != kBlueDesktop
                    && (shot.pixel(40, 40) & 0xFFFFFF) == kBlueDesktop;
            },
            X11Session::kWaitMs));
        QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/notch-panel-without-compositor.png"));
        EXPECT_EQ(drawn.width(), display.surface().layout.panelWidth());
        // Only the panel and its header hide the desktop.
        EXPECT_GT(pixelsOf(shot, kBlueDesktop), 1512 * 600 - (drawn.width() + 80) * (drawn.bottom() + 40));
    }
    {
        SCOPED_TRACE("the pointer leaves: the panel closes and the desktop shows again");
        pointTo(QPoint(100, 900));
        ASSERT_TRUE(waitUntil([&] { return !display.surface().layout.hovering(); }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return display.panelAmount() == 0.0; }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil(
            [&] {
                return pixelsOf(screen.grab(QRect(0, 0, 1512, 600)), kBlueDesktop) > 1512 * 600 - 400 * 40;
            },
            X11Session::kWaitMs));
    }
}

// Starts the second client, which drags `urls` from a window near `near`,
// offered as `offer` says ("urls+text", "urls" or "text"); answers the point
// on the screen to press, once its window shows.
std::optional<QPoint> startDragSource(
    QProcess &source, QPoint near, const QString &offer, const QList<QUrl> &urls)
{
    QStringList arguments {QString::number(near.x()), QString::number(near.y()), offer};
    for (const QUrl &url : urls)
        arguments.append(url.toString());
    source.start(QStringLiteral(BREVANE_DRAG_SOURCE), arguments);
    if (!waitUntil([&] { return source.canReadLine() || source.state() == QProcess::NotRunning; },
            X11Session::kWaitMs))
        return std::nullopt;
    const QList<QByteArray> words = source.readLine().trimmed().split(' ');
    if (words.size() != 3 || words.at(0) != "ready")
        return std::nullopt;
    return QPoint(words.at(1).toInt(), words.at(2).toInt());
}

void aFileDragOpensThePanelAndIsTaken()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    pointTo(QPoint(100, 900));
    PanelOnTheDisplay display;
    // Opened on a click: only a drag of files opens it on the way.
    display.views.settings.setOpenMode(u"click"_s);
    ASSERT_TRUE(waitUntil([&] { return display.panel().isExposed(); }, X11Session::kWaitMs));
    const QTemporaryDir files;
    const QUrl report = QUrl::fromLocalFile(files.filePath(u"report.pdf"_s));
    const QUrl notes = QUrl::fromLocalFile(files.filePath(u"notes.txt"_s));
    const QUrl web(u"https://example.com/page"_s);
    struct Case
    {
        const char *name;
        QString offer;
        QList<QUrl> dragged;
        QList<QList<QUrl>> calls;
    };
    const Case cases[] = {
        {"two files, in the order they came", u"urls+text"_s, {report, notes}, {{report, notes}}},
        {"a web link with a file: the file alone", u"urls+text"_s, {web, notes}, {{notes}}},
        {"a web link alone: taken, nothing added", u"urls+text"_s, {web}, {}},
        // Three types: named only in the messages to the window under the
        // pointer, with no type list anyone else could read.
        {"files from a source offering only their URLs", u"urls"_s, {report, notes}, {{report, notes}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display.views.shelf.calls.clear();
        QProcess source;
        const std::optional<QPoint> onTheSource =
            startDragSource(source, QPoint(200, 600), c.offer, c.dragged);
        ASSERT_TRUE(onTheSource) << "the drag source did not come up";
        pointTo(*onTheSource);
        const long dragsBefore = display.drag->changeCount();
        ASSERT_TRUE(runXdotool({u"mousedown"_s, u"1"_s}));
        glide(*onTheSource, *onTheSource + QPoint(20, -20), 4);
        ASSERT_TRUE(
            waitUntil([&] { return display.drag->changeCount() != dragsBefore; }, X11Session::kWaitMs))
            << "the drag never started";
        glide(*onTheSource + QPoint(20, -20), QPoint(756, 8));
        // The source names its types to what it finds under the pointer on
        // its next move over the notch.
        glide(QPoint(756, 8), QPoint(760, 10), 4);
        ASSERT_TRUE(waitUntil([&] { return display.surface().layout.hovering(); }, X11Session::kWaitMs))
            << "files offered: " << display.drag->canReadFileURLs()
            << ", button held: " << display.pointer->anyButtonPressed() << ", pointer at "
            << display.pointer->position().x() << "," << display.pointer->position().y();
        ASSERT_TRUE(waitUntil([&] { return display.panelAmount() == 1.0; }, X11Session::kWaitMs));
        // Over the opened panel, where a person would let go.
        const QQuickItem *panel = child(display.panel().rootObject(), "expandedPanel");
        ASSERT_NE(panel, nullptr);
        const QRect drawn = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()))
                                .toRect()
                                .translated(display.panel().position());
        glide(QPoint(756, 8), drawn.center(), 6);
        glide(drawn.center(), drawn.center() + QPoint(4, 2), 4);
        ASSERT_TRUE(waitUntil([&] { return panel->property("dropTargeted").toBool(); }, X11Session::kWaitMs))
            << "the drag is not over the panel";
        ASSERT_TRUE(runXdotool({u"mouseup"_s, u"1"_s}));
        // The panel reads the data from the source while it handles the drop.
        EXPECT_TRUE(
            waitUntil([&] { return !panel->property("dropTargeted").toBool(); }, X11Session::kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return source.canReadLine(); }, X11Session::kWaitMs));
        EXPECT_EQ(source.readLine().trimmed(), "copied") << "the drop is accepted";
        EXPECT_EQ(display.views.shelf.calls, c.calls);
        source.closeWriteChannel();
        EXPECT_TRUE(waitUntil([&] { return source.state() == QProcess::NotRunning; }, X11Session::kWaitMs));
        pointTo(QPoint(100, 900));
        ASSERT_TRUE(waitUntil([&] { return !display.surface().layout.hovering(); }, X11Session::kWaitMs));
    }
}

// Text dragged over the notch is no file drop: the notch stays shut.
void aDragOfTextLeavesThePanelShut()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    pointTo(QPoint(100, 900));
    PanelOnTheDisplay display;
    // Opened on a click, so that only what the drag offers could open it on the way.
    display.views.settings.setOpenMode(u"click"_s);
    ASSERT_TRUE(waitUntil([&] { return display.panel().isExposed(); }, X11Session::kWaitMs));
    QProcess source;
    const std::optional<QPoint> onTheSource =
        startDragSource(source, QPoint(200, 600), u"text"_s, {QUrl(u"https://example.com/page"_s)});
    ASSERT_TRUE(onTheSource) << "the drag source did not come up";
    pointTo(*onTheSource);
    const long dragsBefore = display.drag->changeCount();
    ASSERT_TRUE(runXdotool({u"mousedown"_s, u"1"_s}));
    glide(*onTheSource, *onTheSource + QPoint(20, -20), 4);
    ASSERT_TRUE(waitUntil([&] { return display.drag->changeCount() != dragsBefore; }, X11Session::kWaitMs))
        << "the drag never started";
    glide(*onTheSource + QPoint(20, -20), QPoint(756, 8));
    glide(QPoint(756, 8), QPoint(760, 10), 4);
    // Long enough for the drag to have named its types to the notch and for
    // several polls of the hover engine.
    EXPECT_FALSE(waitUntil([&] { return display.surface().layout.hovering(); }, 1500));
    EXPECT_FALSE(display.drag->canReadFileURLs());
    EXPECT_EQ(display.panelAmount(), 0.0);
    ASSERT_TRUE(runXdotool({u"mouseup"_s, u"1"_s}));
    EXPECT_TRUE(waitUntil([&] { return source.canReadLine(); }, X11Session::kWaitMs));
    EXPECT_EQ(source.readLine().trimmed(), "ignored");
    source.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] { return source.state() == QProcess::NotRunning; }, X11Session::kWaitMs));
}

// A person opens the panel, switches the reminders to "All" and ticks one off
// with the mouse; the store is asked once, after the check animation.
void clickingAReminderTicksItOff()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    pointTo(QPoint(100, 900));
    PanelOnTheDisplay display;
    display.views.settings.setShowReminders(true);
    const QDateTime now = QDateTime::currentDateTime();
    display.reminderStore.setReminders({
        {.id = u"milk"_s, .title = u"Buy milk"_s, .due = now.date().startOfDay()},
        {.id = u"someday"_s, .title = u"Learn the cello"_s},
    });
    display.reminders.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return display.reminders.rows().size() == 1; }, X11Session::kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return display.panel().isExposed(); }, X11Session::kWaitMs));
    const int centre = 1512 / 2;
    pointTo(QPoint(centre, 5));
    ASSERT_TRUE(waitUntil([&] { return display.panelAmount() == 1.0; }, X11Session::kWaitMs));

    QQuickView &panel = display.panel();
    auto onScreen = [&](QQuickItem *item) {
        return panel.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    auto clickOn = [&](const char *name) {
        QQuickItem *item = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] { return (item = child(panel.rootObject(), name)) != nullptr; }, X11Session::kWaitMs))
            << name;
        if (!item)
            return;
        // The list relays itself out when its rows change (and the panel grows
        // with it): aim only once the target has stayed put for a few frames, as
        // a person's eye would, or a slow machine clicks where it used to be.
        QPoint aim = onScreen(item);
        QElapsedTimer still;
        still.start();
        EXPECT_TRUE(waitUntil(
            [&] {
                const QPoint seen = onScreen(item);
                if (seen != aim)
                    still.restart();
                aim = seen;
                return still.elapsed() >= 300;
            },
            X11Session::kWaitMs))
            << name << " never came to rest";
        glide(QCursor::pos(), aim);
        runXdotool({u"click"_s, u"1"_s});
    };

    clickOn("remindersModeAll");
    ASSERT_TRUE(waitUntil([&] { return display.views.settings.remindersShowAll(); }, X11Session::kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return display.reminders.rows().size() == 2; }, X11Session::kWaitMs));
    clickOn("reminderCheck_milk");
    ASSERT_TRUE(waitUntil([&] { return display.reminders.rows().size() == 1; }, X11Session::kWaitMs))
        << "asked to complete: " << display.reminderStore.completed().join(u' ').toStdString()
        << "; pointer at " << QCursor::pos().x() << "," << QCursor::pos().y();
    EXPECT_EQ(display.reminderStore.completed(), QStringList {u"milk"_s});
    EXPECT_TRUE(display.panelAmount() == 1.0) << "the panel stays open under the pointer";
}

// Runs the current test again in a child process that draws on a private
// display (this process draws offscreen), on a blue desktop without a compositor.
void runOnAPrivateDisplay()
{
    if (const QString missing =
            X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"xsetroot"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    ASSERT_TRUE(session.run(u"xsetroot"_s, {u"-solid"_s, u"#0000ff"_s}));

    QProcessEnvironment environment = session.environment();
    environment.insert(QString::fromLatin1(kPanelChildVariable), u"1"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=%1.%2"_s.arg(
            QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    const bool finished = child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    if (!finished)
        child.kill();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(ExpandedPanelX11Test, HoveringOpensThePanelDrawnAndLeavingClosesIt)
{
    if (qEnvironmentVariableIsSet(kPanelChildVariable))
        hoverOpensAndLeavingCloses();
    else
        runOnAPrivateDisplay();
}

TEST(ExpandedPanelX11Test, AFileDragFromAnotherApplicationOpensThePanelAndItTakesTheDrop)
{
    if (qEnvironmentVariableIsSet(kPanelChildVariable))
        aFileDragOpensThePanelAndIsTaken();
    else
        runOnAPrivateDisplay();
}

TEST(ExpandedPanelX11Test, ADragOfTextLeavesThePanelShut)
{
    if (qEnvironmentVariableIsSet(kPanelChildVariable))
        aDragOfTextLeavesThePanelShut();
    else
        runOnAPrivateDisplay();
}

TEST(ExpandedPanelX11Test, ClickingAReminderTicksItOff)
{
    if (qEnvironmentVariableIsSet(kPanelChildVariable))
        clickingAReminderTicksItOff();
    else
        runOnAPrivateDisplay();
}

} // namespace
} // namespace brevane
