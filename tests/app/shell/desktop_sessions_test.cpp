#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/screens/top_strips_x11.h"
#include "tests/fakes/gnome_shell_session.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/screen_pixels.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
constexpr QSize kScreen(1512, 982);
// GNOME's top bar.
constexpr int kGnomeBar = 32;
// The card's text, with room to hang from a bar.
const QRect kBelowTheTopCentre(456, 0, 600, 260);

// The real application, as every test here starts it.
using Brevane = RealBrevane;

// A tool's output, run against the display in `environment`; empty when it failed.
QByteArray runTool(
    const QProcessEnvironment &environment, const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(X11Session::kWaitMs) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// The mapped windows of the process, each with its rectangle on the root window.
QList<QRect> visibleWindows(const QProcessEnvironment &environment, qint64 pid)
{
    QList<QRect> result;
    const QList<QByteArray> ids = runTool(
        environment, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)})
                                      .trimmed()
                                      .split('\n');
    static const QRegularExpression field(
        u"Absolute upper-left X:\\s+(-?\\d+).*Absolute upper-left Y:\\s+(-?\\d+)"
        u".*Width:\\s+(\\d+).*Height:\\s+(\\d+)"_s,
        QRegularExpression::DotMatchesEverythingOption);
    for (const QByteArray &id : ids) {
        if (id.isEmpty())
            continue;
        const QRegularExpressionMatch m = field.match(
            QString::fromLatin1(runTool(environment, u"xwininfo"_s, {u"-id"_s, QString::fromLatin1(id)})));
        if (m.hasMatch())
            result.append(QRect(
                m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()));
    }
    return result;
}

// Once the application's notch panel is there: a copy that listens for the URLs of later launches.
bool notchPanelShows(const QProcessEnvironment &environment)
{
    return waitUntil(
        [&] {
            return !runTool(environment, u"xdotool"_s, {u"search"_s, u"--name"_s, u"^Brevane notch$"_s})
                        .trimmed()
                        .isEmpty();
        },
        X11Session::kWaitMs);
}

// The screen once a card has come down on it and settled: light text in `area`, and two grabs in a
// row alike.
QImage settledCard(X11TestClient &screen, const QRect &area)
{
    QImage shot;
    QImage previous;
    const bool settled = waitUntil(
        [&] {
            previous = std::exchange(shot, screen.grab(QRect(QPoint(0, 0), kScreen)));
            return lightPixels(shot.copy(area)) > 100 && shot == previous;
        },
        X11Session::kWaitMs);
    return settled ? shot : QImage();
}

// What a person sees of the desktop itself (GNOME's plain blue background, or the test's blue root):
// no grey of an overview or menu, no black of a panel.
bool bluish(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 30;
}

// Where the clock sits, and the share of a menu's grey below it.
const QPoint kClock(756, 16);
const QPoint kActivities(40, 16);
const QRect kUnderTheClock(456, 60, 600, 250);
bool dateMenuShows(X11TestClient &screen)
{
    return shareWhere(screen.grab(kUnderTheClock), gnomeMenuGrey) > 0.4;
}
// Outside the overview the desktop shows in the bottom corner; in it, the overview's grey.
bool desktopShows(X11TestClient &screen)
{
    return shareWhere(screen.grab(QRect(0, 900, 60, 60)), bluish) > 0.95;
}

void underGnome(GnomeShellSession::Kind kind, const QString &shotName)
{
    if (const QString missing = GnomeShellSession::missing(kind); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"xdotool"_s, u"xwininfo"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    // Clicked open: a click that reached the application would open its panel and keep it open
    // while the pointer rests on the notch.
    ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile())
                    .setValues({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true},
                        {u"openMode"_s, u"click"_s}}));
    ASSERT_TRUE(QFileInfo(kBinary).isExecutable());
    ASSERT_TRUE(run.locks.acquired());
    ASSERT_TRUE(run.session.start(kScreen, false)) << run.session.startFailure().toStdString();
    GnomeShellSession gnome;
    ASSERT_TRUE(gnome.start(kind, run.session.display())) << gnome.failure().toStdString() << "\n"
                                                          << gnome.log().toStdString();
    const QProcessEnvironment outer = run.session.environment();
    const QProcessEnvironment clients = gnome.clientEnvironment(outer);
    QProcessEnvironment application = clients;
    if (kind == GnomeShellSession::Kind::nestedWayland) {
        // As a Wayland session hands it to programs, with a user's own choice of Qt's Wayland plugin.
        application.insert(u"WAYLAND_DISPLAY"_s, gnome.waylandDisplay());
        application.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    }
    // The screen as it shows, where a person's pointer and keys arrive: the test's display (the
    // nested session's window sits at its top left).
    X11TestClient screen(run.session.display());
    const auto xdotool = [&](const QStringList &arguments) { (void)runTool(outer, u"xdotool"_s, arguments); };
    const auto click = [&](QPoint at) {
        xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
    };

    {
        SCOPED_TRACE("GNOME keeps its 32-pixel bar and starts in its overview; Escape leaves it");
        ScopedEnvironment authority;
        if (!gnome.xAuthority().isEmpty())
            authority.set("XAUTHORITY", gnome.xAuthority().toLocal8Bit());
        X11TopStrips strips(gnome.xDisplay());
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<QRectF> area = strips.reserved().workArea;
                return area && area->top() == kGnomeBar;
            },
            GnomeShellSession::kStartWaitMs))
            << gnome.log().toStdString();
        xdotool({u"mousemove"_s, u"756"_s, u"500"_s});
        ASSERT_TRUE(waitUntil(
            [&] {
                if (desktopShows(screen))
                    return true;
                xdotool({u"key"_s, u"Escape"_s});
                return false;
            },
            GnomeShellSession::kStartWaitMs));
    }

    Brevane app(application, run.log);
    ASSERT_TRUE(notchPanelShows(clients)) << run.diagnostics();
    if (kind == GnomeShellSession::Kind::nestedWayland) {
        EXPECT_TRUE(QString::fromStdString(run.diagnostics())
                        .contains(u"Brevane: QT_QPA_PLATFORM=wayland overridden: running on xcb"_s))
            << run.diagnostics();
    }
    {
        SCOPED_TRACE("a click on the clock belongs to GNOME: its date menu opens, Brevane's panel does not");
        click(kClock);
        EXPECT_TRUE(waitUntil([&] { return dateMenuShows(screen); }, X11Session::kWaitMs));
        xdotool({u"key"_s, u"Escape"_s});
        // The pointer stays on the clock: a panel the click had opened would stay open under it.
        EXPECT_TRUE(waitUntil(
            [&] { return shareWhere(screen.grab(QRect(536, kGnomeBar + 2, 440, 300)), bluish) > 0.95; },
            X11Session::kWaitMs))
            << run.diagnostics();
    }
    {
        SCOPED_TRACE("Activities opens the overview");
        click(kActivities);
        EXPECT_TRUE(waitUntil([&] { return !desktopShows(screen); }, X11Session::kWaitMs));
        xdotool({u"mousemove"_s, u"756"_s, u"500"_s, u"key"_s, u"Escape"_s});
        EXPECT_TRUE(waitUntil([&] { return desktopShows(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a card hangs below the bar and the clock stays in sight");
        const int clockBefore = lightPixels(screen.grab(QRect(656, 0, 200, kGnomeBar)));
        Brevane forwarder(
            clients, run.log, {u"brevane://?title=Below%20the%20bar&message=The%20clock%20shows"_s});
        ASSERT_TRUE(forwarder.process().waitForFinished(X11Session::kWaitMs));
        const QImage shot = settledCard(screen, kBelowTheTopCentre.adjusted(0, kGnomeBar, 0, 0));
        ASSERT_FALSE(shot.isNull()) << run.diagnostics();
        QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/") + shotName);
        EXPECT_GT(lightPixels(shot.copy(QRect(656, 0, 200, kGnomeBar))), clockBefore / 2)
            << "the clock shows";
        for (const QRect &window : visibleWindows(clients, app.process().processId()))
            EXPECT_GE(window.top(), kGnomeBar) << "a window over the bar";
    }
    EXPECT_EQ(app.process().state(), QProcess::Running) << run.diagnostics();
}

TEST(DesktopTopBarTest, UnderOpenboxACardHangsBelowATopPanelAndFromTheTopOnceItGoes)
{
    if (const QString missing =
            missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"xwininfo"_s, u"xsetroot"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile())
                    .setValues({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}}));
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    ASSERT_TRUE(run.session.run(u"xsetroot"_s, {u"-solid"_s, u"#0000ff"_s}));
    const QProcessEnvironment environment = run.session.environment();
    X11TestClient desktop(run.session.display());
    // A desktop's top panel, 40 pixels of green.
    constexpr int kPanel = 40;
    constexpr QRgb kGreen = 0x00AA00;
    const quint32 panel = desktop.createTopPanel(QRect(0, 0, kScreen.width(), kPanel), kGreen);
    // A window manager that has only just started now and then loses the first map request of a
    // client; asking again maps it.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (shareOf(desktop.grab(QRect(0, 0, kScreen.width(), kPanel)), kGreen) > 0.999)
                return true;
            (void)run.session.run(u"xdotool"_s, {u"windowmap"_s, QString::number(panel)});
            return false;
        },
        X11Session::kWaitMs));

    Brevane app(environment, run.log);
    ASSERT_TRUE(notchPanelShows(environment)) << run.diagnostics();
    const auto card = [&](const QString &title) {
        Brevane forwarder(environment, run.log, {u"brevane://?title="_s + title + u"&message=Hanging"_s});
        return forwarder.process().waitForFinished(X11Session::kWaitMs);
    };
    QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
    {
        SCOPED_TRACE("a card hangs below the panel, which stays whole");
        ASSERT_TRUE(card(u"Below"_s));
        const QImage shot = settledCard(desktop, kBelowTheTopCentre.adjusted(0, kPanel, 0, 0));
        ASSERT_FALSE(shot.isNull()) << run.diagnostics();
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/app-card-below-top-panel.png"));
        EXPECT_GT(shareOf(shot.copy(QRect(0, 0, kScreen.width(), kPanel)), kGreen), 0.999);
        for (const QRect &window : visibleWindows(environment, app.process().processId()))
            EXPECT_GE(window.top(), kPanel) << "a window over the panel";
    }
    {
        SCOPED_TRACE("the panel goes: the card hangs from the screen's top edge again");
        desktop.destroyWindow(panel);
        ASSERT_TRUE(card(u"Top"_s));
        QImage shot;
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = desktop.grab(QRect(QPoint(0, 0), kScreen));
                // The card's dark body over the strip where the panel was.
                return shareWhere(shot.copy(QRect(656, 0, 200, kPanel)), bluish) < 0.5;
            },
            X11Session::kWaitMs))
            << run.diagnostics();
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/app-card-without-top-panel.png"));
    }
    EXPECT_EQ(app.process().state(), QProcess::Running) << run.diagnostics();
}

TEST(WaylandSessionTest, WithoutAnXDisplayItSaysItNeedsXWaylandAndEnds)
{
    const TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    const QString log = home.path() + u"/brevane.log"_s;
    Brevane app(environment, log);
    ASSERT_TRUE(app.process().waitForFinished(X11Session::kWaitMs));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll())
                    .contains(u"Brevane needs XWayland: this Wayland session offers no X display"_s));
}

TEST(DesktopTopBarTest, UnderGnomeOnX11TheBarStaysGnomes)
{
    underGnome(GnomeShellSession::Kind::x11, u"gnome-x11-card-below-bar.png"_s);
}

TEST(DesktopTopBarTest, UnderGnomeOnWaylandTheBarStaysGnomes)
{
    underGnome(GnomeShellSession::Kind::nestedWayland, u"gnome-wayland-card-below-bar.png"_s);
}

} // namespace
} // namespace brevane
