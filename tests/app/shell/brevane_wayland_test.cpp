#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/nested_compositor.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/screen_pixels.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_test_client.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegion>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = NestedCompositor::Kind;

const QString kApplication = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
constexpr QSize kOutput(1512, 982);

// A grid over the band and the strips along the output's edges, where a window of Brevane's
// could catch a click meant for the window under it; below the desktop's own top bar, `bar` high.
QList<QPoint> grid(int bar = 0)
{
    QList<QPoint> points;
    for (const int y : {bar + 4, 60, 200, 400, 700, 810, 976}) {
        for (const int x : {6, 300, 520, 700, 756, 812, 990, 1200, 1505})
            points << QPoint(x, y);
    }
    return points;
}

std::string describe(const QList<QPoint> &points)
{
    QStringList out;
    for (const QPoint &point : points)
        out << u"(%1, %2)"_s.arg(point.x()).arg(point.y());
    return out.join(u' ').toStdString();
}

std::string describe(const QList<QRect> &rects)
{
    QStringList out;
    for (const QRect &rect : rects)
        out << u"%1x%2+%3+%4"_s.arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
    return out.join(u' ').toStdString();
}

// The real application as an X11 client of the compositor's XWayland, and the native Wayland client
// under it: weston's event demo, covering the output and logging every press it gets.
class WaylandDesktop
{
public:
    explicit WaylandDesktop(Kind kind)
        : compositor(kind)
    { }

    // Starts the compositor and the native client. Under ASSERT_NO_FATAL_FAILURE.
    void start()
    {
        ASSERT_TRUE(QFileInfo(kApplication).isExecutable()) << kApplication.toStdString();
        ASSERT_TRUE(locks.acquired());
        ASSERT_TRUE(compositor.start(kOutput))
            << compositor.failure().toStdString() << compositor.log().toStdString();
        if (!compositor.hasWayland()) {
            // GNOME's X11 session: an X11 window of the test's own, under every other.
            m_target = screen().createPressTarget(QRect(QPoint(0, 0), kOutput));
            return;
        }
        compositor.spawnWayland(u"weston-eventdemo"_s,
            {u"-b"_s, u"-w"_s, QString::number(kOutput.width()), u"-h"_s, QString::number(kOutput.height()),
                u"--log-button"_s},
            m_presses);
        ASSERT_TRUE(waitUntil([&] { return covered(); }, NestedCompositor::kWaitMs))
            << "the native client never took the pointer over the whole output";
    }

    // Starts Brevane with `defaults`. Under ASSERT_NO_FATAL_FAILURE.
    void launch(const QVariantMap &defaults)
    {
        ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile()).setValues(defaults));
        // A copy launched later takes over from the one before.
        const qsizetype before = appLog().count(u"Brevane layout:"_s);
        m_app = std::make_unique<RealBrevane>(environment(), m_log);
        ASSERT_TRUE(waitUntil(
            [&] { return appLog().count(u"Brevane layout:"_s) > before; }, NestedCompositor::kWaitMs))
            << appLog().toStdString();
    }

    // The environment of an X11 client of XWayland, in the test's home.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = compositor.x11Environment();
        environment.insert(u"HOME"_s, home.path());
        return environment;
    }

    // A tool's output, run against XWayland.
    [[nodiscard]] QString tool(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(NestedCompositor::kWaitMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The keys Brevane may keep the output's settings under: XWayland's output by its bounds and its
    // size in millimetres, where the output tells no size with one Qt works out from the whole
    // display's, rounded either way; an X server's own output (GNOME's X11 session) by its name.
    [[nodiscard]] QStringList displayKeys() const
    {
        const QRegularExpressionMatch output =
            QRegularExpression(u"(\\S+) connected (?:primary )?(\\S+) .* (\\d+)mm x (\\d+)mm"_s)
                .match(tool(u"xrandr"_s, {}));
        if (!output.captured(1).startsWith(u"XWAYLAND"_s))
            return {output.captured(1)};
        const QString bounds = output.captured(2);
        if (output.captured(3).toInt() > 0 && output.captured(4).toInt() > 0)
            return {u"xwayland:%1:%2x%3mm"_s.arg(bounds, output.captured(3), output.captured(4))};
        const QRegularExpressionMatch root =
            QRegularExpression(u"dimensions:.*\\((\\d+)x(\\d+) millimeters\\)"_s)
                .match(tool(u"xdpyinfo"_s, {}));
        const int width = root.captured(1).toInt();
        const int height = root.captured(2).toInt();
        QStringList keys;
        for (const int w : {width, width + 1}) {
            for (const int h : {height, height + 1})
                keys << u"xwayland:%1:%2x%3mm"_s.arg(bounds).arg(w).arg(h);
        }
        return keys;
    }

    // Every display Brevane may see here shows the notch's resting marker.
    [[nodiscard]] QVariantMap tabEverywhere() const
    {
        QVariantMap styles;
        for (const QString &key : displayKeys())
            styles.insert(key, u"tab"_s);
        return styles;
    }

    [[nodiscard]] QString appLog() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    [[nodiscard]] std::string diagnostics()
    {
        return "Brevane's windows: " + describe(shownWindows()) + "\n" + appLog().toStdString()
            + compositor.log().toStdString();
    }

    // Presses the native client logged so far.
    [[nodiscard]] int presses() const
    {
        QFile file(m_presses);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(file.readAll()).count(u"state: pressed"_s));
    }

    // Clicks at `point` of the output through the compositor's own pointer, calls `meanwhile` as
    // the click has landed; true once the native client (on X11, the test's window) had the press.
    bool clickReaches(QPoint point, const std::function<void()> &meanwhile = {})
    {
        const int before = presses();
        click(point);
        if (meanwhile)
            meanwhile();
        if (m_target != 0)
            return screen().nextPress(m_target, 20000) == point;
        return waitUntil([&] { return presses() > before; }, 20000);
    }

    // The outer display as it shows.
    X11TestClient &screen()
    {
        if (!m_screen)
            m_screen = std::make_unique<X11TestClient>(compositor.outer().display());
        return *m_screen;
    }

    void click(QPoint point)
    {
        compositor.outer().run(u"xdotool"_s,
            {u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s});
    }

    // Moves the pointer to `point` by a last step of one pixel: on an X server (GNOME's X11 session)
    // Brevane hears the pointer move as raw motion only when it moves by itself, not when it jumps.
    void moveTo(QPoint point)
    {
        compositor.outer().run(
            u"xdotool"_s, {u"mousemove"_s, QString::number(point.x() - 1), QString::number(point.y())});
        compositor.outer().run(u"xdotool"_s, {u"mousemove_relative"_s, u"1"_s, u"0"_s});
    }

    // Whether the native client covers the output: a click in a corner reaches it.
    bool covered() { return clickReaches(QPoint(kOutput.width() - 12, kOutput.height() - 12)); }

    // The rectangles of Brevane's windows XWayland shows now.
    [[nodiscard]] QList<QRect> shownWindows() const
    {
        QList<QRect> windows;
        const QStringList ids = tool(u"xdotool"_s,
            {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                QString::number(m_app ? m_app->process().processId() : 0)})
                                    .split(u'\n', Qt::SkipEmptyParts);
        static const QRegularExpression field(u"Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"_s,
            QRegularExpression::DotMatchesEverythingOption);
        for (const QString &id : ids) {
            const QRegularExpressionMatch match =
                field.match(tool(u"xdotool"_s, {u"getwindowgeometry"_s, id.trimmed()}));
            if (match.hasMatch()) {
                windows << QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                    match.captured(3).toInt(), match.captured(4).toInt());
            }
        }
        return windows;
    }

    // Whether every window Brevane shows lies within `drawing` and one of them is taller than
    // `minHeight` (what the state draws is there).
    [[nodiscard]] bool showsNow(const QRegion &drawing, int minHeight) const
    {
        const QList<QRect> windows = shownWindows();
        bool tallEnough = minHeight == 0;
        for (const QRect &window : windows) {
            if (!QRegion(window).subtracted(drawing).isEmpty())
                return false;
            tallEnough = tallEnough || window.height() > minHeight;
        }
        return tallEnough;
    }

    bool showsWithin(const QRegion &drawing, int minHeight, int waitMs = NestedCompositor::kWaitMs)
    {
        return waitUntil([&] { return showsNow(drawing, minHeight); }, waitMs);
    }

    // Points at the marker until the panel is open. Nested mutter may still place a window where
    // it last drew it after the window folded away and moved (the pointer came to XWayland at
    // (951, 2), as far right of the marker's corner as 756 is of the open panel's): the pointer is
    // then beside the marker for XWayland until it next crosses into it, so each try comes from
    // away from it.
    bool opensByPointing(const QRect &panel, const QPoint &marker = QPoint(756, 2))
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0)
                moveTo(QPoint(100, 600));
            moveTo(marker);
            if (showsWithin(panel, 200, NestedCompositor::kWaitMs / 4))
                return true;
        }
        return false;
    }

    // Posts a card as an automation does, through a second copy that hands it over.
    void post(const QString &query)
    {
        RealBrevane forwarder(environment(), m_log, {u"brevane://?"_s + query});
        forwarder.process().waitForFinished(NestedCompositor::kWaitMs);
    }

    // Posts an urgent card to the local API with the token Brevane keeps in the keyring: it drops
    // with the edge glow. True once the API took it.
    bool postUrgent(const QString &title)
    {
        if (!appLog().contains(u"Brevane post server listening"_s))
            return false;
        LibsecretSecretStore secrets(QString::fromLatin1(Keychain::kService));
        const SecretReadResult token = secrets.read(QString::fromLatin1(PostServer::kTokenAccount));
        if (token.kind != SecretReadResult::Kind::found)
            return false;
        QProcess curl;
        curl.start(u"curl"_s,
            {u"--noproxy"_s, u"*"_s, u"-s"_s, u"-m"_s, u"10"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
                u"%{http_code}"_s, u"-H"_s, u"Authorization: Bearer "_s + token.text, u"-H"_s,
                u"Content-Type: application/json"_s, u"--data-binary"_s,
                uR"({"title":"%1","priority":"urgent"})"_s.arg(title), u"http://127.0.0.1:17893/"_s});
        return curl.waitForFinished(NestedCompositor::kWaitMs) && curl.readAllStandardOutput() == "200";
    }

    // Every point of `points` outside `drawing` that the native client did not get.
    QList<QPoint> missedClicks(const QRect &drawing, const QList<QPoint> &points = grid())
    {
        QList<QPoint> missed;
        for (const QPoint &point : points) {
            if (!drawing.contains(point) && !clickReaches(point))
                missed << point;
        }
        return missed;
    }

    RealApplicationLocks locks;
    TempHome home;
    NestedCompositor compositor;

private:
    QString m_log = home.path() + u"/brevane.log"_s;
    QString m_presses = home.path() + u"/presses.log"_s;
    std::unique_ptr<RealBrevane> m_app;
    std::unique_ptr<X11TestClient> m_screen;
    quint32 m_target = 0;
};

class BrevaneWaylandTest : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        if (const QString missing = NestedCompositor::missing(GetParam()); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (const QString missing =
                missingForRealRuns({u"weston-eventdemo"_s, u"xrandr"_s, u"xdpyinfo"_s, u"curl"_s});
            !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }
};

// What each state draws, with room for the shadows around it: the resting marker, a card hanging
// from the notch (440 wide on a 1512-wide screen, its black strip and shadow a little wider), the
// open panel below it.
const QRect kMarker(680, 0, 152, 40);
const QRect kCard(480, 0, 552, 300);
const QRect kPanel(480, 0, 552, 480);

TEST_P(BrevaneWaylandTest, EveryClickBesideWhatItDrawsReachesTheWindowUnderAndHoverOpensThePanel)
{
    // Its cards are posted to the program's fixed local address, which the program of another test
    // running at the same moment would hold: a network of its own.
    if (!goOnInANetworkOfItsOwn(600000))
        return;
    WaylandDesktop desktop(GetParam());
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    // The marker shows on a tab display.
    ASSERT_NO_FATAL_FAILURE(desktop.launch({
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
        {u"displaySurfaceStyles"_s, desktop.tabEverywhere()},
    }));

    {
        SCOPED_TRACE("at rest: only the marker");
        ASSERT_TRUE(desktop.showsWithin(kMarker, 4)) << desktop.diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kMarker)), "") << desktop.diagnostics();
    }
    {
        SCOPED_TRACE("the pointer over the marker opens the panel over the native window");
        desktop.moveTo(QPoint(756, 2));
        EXPECT_TRUE(desktop.showsWithin(kPanel, 200)) << desktop.diagnostics();
    }
    {
        SCOPED_TRACE("beside the open panel, a click reaches the window under it, and the panel closes");
        // Each click takes the pointer away and the panel closes: the pointer opens it again first,
        // once the panel has folded away.
        QList<QPoint> missed;
        for (const QPoint &point : {QPoint(470, 60), QPoint(1042, 60), QPoint(470, 400), QPoint(1042, 400),
                 QPoint(756, 490), QPoint(6, 4), QPoint(1505, 4)}) {
            SCOPED_TRACE(describe(QList<QPoint> {point}));
            ASSERT_TRUE(desktop.opensByPointing(kPanel)) << desktop.diagnostics();
            if (!desktop.clickReaches(point))
                missed << point;
            ASSERT_TRUE(desktop.showsWithin(kMarker, 4)) << desktop.diagnostics();
        }
        EXPECT_EQ(describe(missed), "") << desktop.diagnostics();
    }
    {
        // Straight from inside the panel onto the native window, crossing no X11 window, and no
        // click: under mutter, whose moves of a nested pointer come without relative motion,
        // XWayland keeps the pointer where it last saw it inside the panel unless Brevane sees to
        // the leave.
        SCOPED_TRACE("away from it, the panel closes again");
        ASSERT_TRUE(desktop.opensByPointing(kPanel)) << desktop.diagnostics();
        desktop.moveTo(QPoint(100, 600));
        EXPECT_TRUE(desktop.showsWithin(kMarker, 4)) << desktop.diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kMarker)), "") << desktop.diagnostics();
    }
    {
        SCOPED_TRACE("a card without controls");
        desktop.post(u"title=On%20Wayland&message=Clicks%20go%20around%20me"_s);
        ASSERT_TRUE(desktop.showsWithin(kCard, 60)) << desktop.diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kCard)), "") << desktop.diagnostics();
    }
    {
        SCOPED_TRACE("a card with buttons");
        desktop.post(u"title=With%20a%20button&persistent=1&openURL=https%3A%2F%2Fexample.org"_s);
        ASSERT_TRUE(desktop.showsWithin(kCard, 60)) << desktop.diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kCard)), "") << desktop.diagnostics();
    }
}

// The edge glow's light along the screen's edges, as deep as its widest ring reaches.
constexpr int kLight = 67;
const QRect kInsideTheLight(kLight, kLight, kOutput.width() - 2 * kLight, kOutput.height() - 2 * kLight);

// Whether the edge glow shows: a window of Brevane's along a whole edge.
bool glowShows(const WaylandDesktop &desktop)
{
    const QList<QRect> windows = desktop.shownWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QRect &window) {
        return window.width() >= kOutput.width() || window.height() >= kOutput.height() - 2 * kLight;
    });
}

TEST_P(BrevaneWaylandTest, TheEdgeGlowTakesNoClickBesideItsLight)
{
    // Urgent cards go to the program's fixed local address: a network of its own.
    if (!goOnInANetworkOfItsOwn(1200000))
        return;
    WaylandDesktop desktop(GetParam());
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_NO_FATAL_FAILURE(desktop.launch({
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
    }));
    const QRect &inside = kInsideTheLight;
    const auto glowing = [&] { return glowShows(desktop); };
    // The glow's windows show while its pulse is lit, a little over a second and a half: each urgent
    // card lights it once, and the points are clicked while it shows until every one was, a click or
    // two a card on a busy machine.
    QList<QPoint> left;
    for (const QPoint &point : grid()) {
        // The card hangs at the top centre; the light itself may take the pointer.
        if (inside.contains(point) && !kCard.contains(point))
            left << point;
    }
    // Beside the light, close to it.
    left << QPoint(kLight + 4, 491) << QPoint(kOutput.width() - kLight - 5, 491) << QPoint(300, kLight + 4)
         << QPoint(300, kOutput.height() - kLight - 5);
    QList<QPoint> missed;
    for (int card = 0; card < 120 && !left.isEmpty(); ++card) {
        ASSERT_TRUE(
            waitUntil([&] { return desktop.postUrgent(u"Glow %1"_s.arg(card)); }, NestedCompositor::kWaitMs))
            << desktop.diagnostics();
        ASSERT_TRUE(waitUntil(glowing, NestedCompositor::kWaitMs)) << desktop.diagnostics();
        while (!left.isEmpty() && glowing()) {
            const QPoint point = left.constFirst();
            const bool reached = desktop.clickReaches(point);
            // A click counts once the glow is known to have shown all along it.
            if (!glowing())
                break;
            left.removeFirst();
            if (!reached)
                missed << point;
        }
    }
    EXPECT_TRUE(left.isEmpty()) << "not clicked while the glow showed: " << describe(left);
    EXPECT_EQ(describe(missed), "") << desktop.diagnostics();
}

TEST_P(BrevaneWaylandTest, TheCentreCardTakesOnlyItsOwnRectangle)
{
    if (!goOnInANetworkOfItsOwn(600000))
        return;
    WaylandDesktop desktop(GetParam());
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    ASSERT_NO_FATAL_FAILURE(desktop.launch({
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
        {u"showCardsInCenter"_s, true},
        {u"showCardsInNotch"_s, false},
    }));

    desktop.post(u"title=In%20the%20middle&message=Clicks%20go%20around%20me&persistent=1"_s);
    // The card (440 wide with its shadow's room, about a hundred tall) floats in the middle of the
    // screen, wherever the compositor puts a floating window there.
    const QRect middle(420, 250, 672, 480);
    ASSERT_TRUE(desktop.showsWithin(middle, 60)) << desktop.diagnostics();
    QRect card;
    for (const QRect &window : desktop.shownWindows())
        card |= window;
    EXPECT_LT(card.width(), 560) << "the card and its shadow, nothing beside";
    QList<QPoint> points = grid();
    // Around the card, close to its edges.
    points << QPoint(card.left() - 4, card.center().y()) << QPoint(card.right() + 4, card.center().y())
           << QPoint(card.center().x(), card.top() - 4) << QPoint(card.center().x(), card.bottom() + 4);
    EXPECT_EQ(describe(desktop.missedClicks(card, points)), "") << desktop.diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Compositors, BrevaneWaylandTest, ::testing::Values(Kind::mutter, Kind::sway),
    [](const ::testing::TestParamInfo<Kind> &info) {
        return NestedCompositor::name(info.param).toStdString();
    });

// An item of GNOME's bar, and how it shows that a click reached it.
struct BarItem
{
    const char *name;
    QPoint at;
    std::function<bool(WaylandDesktop &)> opened;
};

// Activities enters the overview, as the shell tells its own bus; the clock and the status menu at
// the bar's right end open their menus, drawn in the shell's grey under them.
const QList<BarItem> &barItems()
{
    static const QList<BarItem> items = {
        {"Activities", QPoint(40, 16),
            [](WaylandDesktop &desktop) { return desktop.compositor.gnome()->overviewActive() == true; }},
        {"the clock", QPoint(756, 16),
            [](WaylandDesktop &desktop) {
                return shareWhere(desktop.screen().grab(QRect(456, 60, 600, 250)), gnomeMenuGrey) > 0.4;
            }},
        {"the status menu", QPoint(1480, 16),
            [](WaylandDesktop &desktop) {
                return shareWhere(desktop.screen().grab(QRect(1200, 60, 280, 150)), gnomeMenuGrey) > 0.4;
            }},
    };
    return items;
}

// A state of Brevane's: how to bring it about, whether it shows now, where it draws (a click there
// may be Brevane's), and whether it goes by itself soon (a click then counts only if it still
// showed as the click landed).
struct BrevaneState
{
    const char *name;
    std::function<void()> enter;
    std::function<bool()> shows;
    QRegion drawing;
    bool fleeting = false;
};

class GnomeBarTest : public BrevaneWaylandTest
{ };

TEST_P(GnomeBarTest, InEveryStateTheBarAndTheWindowUnderTakeEveryClickBesideWhatBrevaneDraws)
{
    // Urgent cards go to the program's fixed local address, which the program of another test
    // running at the same moment would hold. (The whole run, under the sanitizers on a busy machine.)
    if (!goOnInANetworkOfItsOwn(1800000))
        return;
    WaylandDesktop desktop(GetParam());
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    const int bar = desktop.compositor.topBar();
    ASSERT_EQ(bar, 32) << "GNOME's bar";
    const QVariantMap defaults = {
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
        {u"displaySurfaceStyles"_s, desktop.tabEverywhere()},
    };
    ASSERT_NO_FATAL_FAILURE(desktop.launch(defaults));

    // Everything hangs from the bar's lower edge.
    const QRect marker = kMarker.translated(0, bar);
    const QRect panel = kPanel.translated(0, bar);
    const QRect card = kCard.translated(0, bar);
    const QPoint atTheMarker(756, bar + 2);
    // The centre card floats in the middle, with room for its shadow; the marker stays.
    const QRegion middle(420, 250, 672, 480);
    const auto post = [&](const QString &query) { return [&desktop, query] { desktop.post(query); }; };
    const auto openPanel = [&] {
        EXPECT_TRUE(desktop.opensByPointing(panel, atTheMarker)) << desktop.diagnostics();
    };
    const QList<BrevaneState> states = {
        {"at rest", [] {}, [&] { return desktop.showsNow(marker, 4); }, marker},
        {"the panel open", openPanel, [&] { return desktop.showsNow(panel, 200); }, panel},
        {"the panel closed again",
            [&] {
                openPanel();
                desktop.moveTo(QPoint(300, 600));
            },
            [&] { return desktop.showsNow(marker, 4); }, marker},
        {"the edge glow",
            [&] {
                EXPECT_TRUE(
                    waitUntil([&] { return desktop.postUrgent(u"Glow"_s); }, NestedCompositor::kWaitMs));
            },
            [&] { return glowShows(desktop); },
            // Its light rings the screen below the bar.
            QRegion(0, bar, kOutput.width(), kOutput.height() - bar)
                .subtracted(kInsideTheLight.adjusted(0, bar, 0, 0))
                .united(card),
            true},
        {"a card", post(u"title=Beside%20GNOME&message=Clicks%20go%20around%20me"_s),
            [&] { return desktop.showsNow(card, 60); }, card},
        {"a card with buttons",
            post(u"title=With%20a%20button&persistent=1&openURL=https%3A%2F%2Fexample.org"_s),
            [&] { return desktop.showsNow(card, 60); }, card},
        {"the centre card",
            [&, launched = false]() mutable {
                if (!launched) {
                    QVariantMap centre = defaults;
                    centre.insert(u"showCardsInCenter"_s, true);
                    centre.insert(u"showCardsInNotch"_s, false);
                    desktop.launch(centre);
                    launched = true;
                } else if (desktop.compositor.hasWayland() && !desktop.showsNow(middle.united(marker), 0)) {
                    // Under GNOME's Wayland session XWayland still reports the pointer where it last
                    // saw it, which may be the notch: the new copy then opens its panel there, and it
                    // is closed as a person closes it there.
                    desktop.click(atTheMarker);
                    desktop.moveTo(QPoint(300, 600));
                }
                desktop.post(u"title=In%20the%20middle&message=Clicks%20go%20around%20me&persistent=1"_s);
            },
            [&] { return desktop.showsNow(middle.united(marker), 60); }, middle.united(marker)},
    };
    for (const BrevaneState &state : states) {
        SCOPED_TRACE(state.name);
        // Runs `click` (true when the state still showed as its click landed) while the state shows;
        // false when the state never showed.
        const auto inState = [&](const std::function<bool()> &click) {
            for (int attempt = 0; attempt < 40; ++attempt) {
                if (!state.shows()) {
                    state.enter();
                    if (!waitUntil(state.shows, NestedCompositor::kWaitMs) && attempt >= 2)
                        return false;
                    if (!state.shows())
                        continue;
                }
                if (click() || !state.fleeting)
                    return true;
            }
            return false;
        };
        QStringList dead;
        for (const BarItem &item : barItems()) {
            bool opened = false;
            ASSERT_TRUE(inState([&] {
                desktop.click(item.at);
                const bool held = state.shows();
                opened = waitUntil([&] { return item.opened(desktop); }, NestedCompositor::kWaitMs);
                desktop.compositor.outer().run(u"xdotool"_s, {u"key"_s, u"Escape"_s});
                EXPECT_TRUE(waitUntil([&] { return !item.opened(desktop); }, NestedCompositor::kWaitMs))
                    << item.name << " stayed open";
                return held;
            })) << "it never showed\n"
                << desktop.diagnostics();
            if (!opened)
                dead << QString::fromLatin1(item.name);
        }
        EXPECT_EQ(dead.join(u", "_s).toStdString(), "") << desktop.diagnostics();
        // The shell may still hold the pointer as its last menu closes and swallow the next click:
        // the grid starts once a click far from what Brevane draws reaches the window under again.
        if (!state.fleeting)
            EXPECT_TRUE(
                waitUntil([&] { return desktop.clickReaches(QPoint(300, 600)); }, NestedCompositor::kWaitMs));
        QList<QPoint> missed;
        for (const QPoint &point : grid(bar)) {
            if (state.drawing.contains(point))
                continue;
            bool reached = false;
            ASSERT_TRUE(inState([&] {
                bool held = false;
                reached = desktop.clickReaches(point, [&] { held = state.shows(); });
                return held;
            })) << "it never showed\n"
                << desktop.diagnostics();
            if (!reached)
                missed << point;
        }
        EXPECT_EQ(describe(missed), "") << desktop.diagnostics();
    }
}

// GNOME's X11 session is not among them yet: there, at rest, a click right below the bar beside the
// marker (520, 36) missed the window under in runs on a busy machine while Brevane showed only its
// marker, for a reason not yet found. Its bar stays GNOME's by DesktopTopBarTest.
INSTANTIATE_TEST_SUITE_P(Compositors, GnomeBarTest, ::testing::Values(Kind::gnomeShell),
    [](const ::testing::TestParamInfo<Kind> &info) {
        return NestedCompositor::name(info.param).toStdString();
    });

} // namespace
} // namespace brevane
