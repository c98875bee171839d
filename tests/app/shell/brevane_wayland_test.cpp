#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/nested_compositor.h"
#include "tests/fakes/real_run.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = NestedCompositor::Kind;

const QString kApplication = QStringLiteral(BREVANE_BINARY_DIR "/brevane");

// The real application as an X11 client of the compositor's XWayland, and
// the native Wayland client under its band: weston's event demo, covering
// the output and logging every press it gets.
class WaylandDesktop
{
public:
    explicit WaylandDesktop(Kind kind)
        : compositor(kind)
    { }
    ~WaylandDesktop()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(10000);
        }
    }

    // Under ASSERT_NO_FATAL_FAILURE.
    void start(const QVariantMap &defaults)
    {
        ASSERT_TRUE(QFileInfo(kApplication).isExecutable()) << kApplication.toStdString();
        ASSERT_TRUE(locks.acquired());
        ASSERT_TRUE(compositor.start())
            << compositor.failure().toStdString() << compositor.log().toStdString();
        ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile()).setValues(defaults));
        compositor.spawnWayland(u"weston-eventdemo"_s,
            {u"-b"_s, u"-w"_s, u"1512"_s, u"-h"_s, u"982"_s, u"--log-button"_s}, m_presses);
        ASSERT_TRUE(waitUntil([&] { return covered(); }, NestedCompositor::kWaitMs))
            << "the native client never took the pointer over the whole output";
        m_app.setProcessEnvironment(environment());
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.setStandardErrorFile(m_log, QIODevice::Append);
        m_app.start(kApplication, {});
        ASSERT_TRUE(
            waitUntil([&] { return appLog().contains(u"Brevane layout:"_s); }, NestedCompositor::kWaitMs))
            << appLog().toStdString();
    }

    // The environment of an X11 client of XWayland, in the test's home.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = compositor.x11Environment();
        // The tests draw offscreen; the application must meet the X server.
        environment.remove(u"QT_QPA_PLATFORM"_s);
        environment.insert(u"HOME"_s, home.path());
        return environment;
    }

    [[nodiscard]] QString appLog() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Presses the native client logged so far.
    [[nodiscard]] int presses() const
    {
        QFile file(m_presses);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(file.readAll()).count(u"state: pressed"_s));
    }

    // Clicks at `point` of the output, through the compositor's own pointer;
    // true once the native client logged the press.
    bool clickReaches(QPoint point)
    {
        const int before = presses();
        compositor.outer().run(u"xdotool"_s,
            {u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s});
        return waitUntil([&] { return presses() > before; }, 20000);
    }

    void moveTo(QPoint point)
    {
        compositor.outer().run(
            u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())});
    }

    // Whether the native client covers the output: a click in a corner reaches it.
    bool covered() { return clickReaches(QPoint(1500, 970)); }

    // The rectangles of Brevane's windows XWayland shows now.
    [[nodiscard]] QList<QRect> shownWindows()
    {
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Brevane"_s});
        search.waitForFinished(NestedCompositor::kWaitMs);
        QList<QRect> windows;
        const QList<QByteArray> ids = search.readAllStandardOutput().trimmed().split('\n');
        for (const QByteArray &id : ids) {
            if (id.isEmpty())
                continue;
            QProcess geometry;
            geometry.setProcessEnvironment(environment());
            geometry.start(u"xdotool"_s, {u"getwindowgeometry"_s, QString::fromLatin1(id)});
            geometry.waitForFinished(NestedCompositor::kWaitMs);
            const QString text = QString::fromUtf8(geometry.readAllStandardOutput());
            const QRegularExpressionMatch match =
                QRegularExpression(u"Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"_s,
                    QRegularExpression::DotMatchesEverythingOption)
                    .match(text);
            if (match.hasMatch()) {
                windows << QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                    match.captured(3).toInt(), match.captured(4).toInt());
            }
        }
        return windows;
    }

    // Waits until every window Brevane shows lies within `drawing` and one
    // of them is taller than `minHeight` (what the state draws is there).
    bool showsWithin(const QRect &drawing, int minHeight)
    {
        return waitUntil(
            [&] {
                const QList<QRect> windows = shownWindows();
                bool tallEnough = minHeight == 0;
                for (const QRect &window : windows) {
                    if (!drawing.contains(window))
                        return false;
                    tallEnough = tallEnough || window.height() > minHeight;
                }
                return tallEnough;
            },
            NestedCompositor::kWaitMs);
    }

    // Posts a card as an automation does, through a second copy that hands it over.
    void post(const QString &query)
    {
        QProcess forwarder;
        forwarder.setProcessEnvironment(environment());
        forwarder.setStandardOutputFile(QProcess::nullDevice());
        forwarder.setStandardErrorFile(m_log, QIODevice::Append);
        forwarder.start(kApplication, {u"brevane://?"_s + query});
        forwarder.waitForFinished(NestedCompositor::kWaitMs);
    }

    // Every point of a grid over the band outside `drawing` that the native
    // client did not get.
    QList<QPoint> missedClicks(const QRect &drawing)
    {
        QList<QPoint> missed;
        for (const int y : {4, 60, 200, 400, 700, 810}) {
            for (const int x : {6, 300, 520, 700, 756, 812, 990, 1200, 1505}) {
                const QPoint point(x, y);
                if (!drawing.contains(point) && !clickReaches(point))
                    missed << point;
            }
        }
        return missed;
    }

    RealApplicationLocks locks;
    TempHome home;
    NestedCompositor compositor;

private:
    QString m_log = home.path() + u"/brevane.log"_s;
    QString m_presses = home.path() + u"/presses.log"_s;
    QProcess m_app;
};

std::string describe(const QList<QPoint> &points)
{
    QStringList out;
    for (const QPoint &point : points)
        out << QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
    return out.join(u' ').toStdString();
}

class BrevaneWaylandTest : public ::testing::TestWithParam<Kind>
{ };

// What each state draws, with room for the shadows around it: the resting
// marker, a card hanging from the notch (440 wide on a 1512-wide screen, its
// black strip and shadow a little wider), the open panel below it.
const QRect kMarker(680, 0, 152, 40);
const QRect kCard(480, 0, 552, 300);
const QRect kPanel(480, 0, 552, 480);

TEST_P(BrevaneWaylandTest, EveryClickBesideWhatItDrawsReachesTheWindowUnderAndHoverOpensThePanel)
{
    const Kind kind = GetParam();
    if (const QString missing = NestedCompositor::missing(kind); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (const QString missing = missingForRealRuns({u"weston-eventdemo"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    WaylandDesktop desktop(kind);
    // XWayland names its outputs after itself; the marker shows on a tab display.
    ASSERT_NO_FATAL_FAILURE(desktop.start({
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
        {u"displaySurfaceStyles"_s, QVariantMap {{u"XWAYLAND0"_s, u"tab"_s}}},
    }));
    const auto diagnostics = [&] {
        return desktop.appLog().toStdString() + desktop.compositor.log().toStdString();
    };

    {
        SCOPED_TRACE("at rest: only the marker");
        ASSERT_TRUE(desktop.showsWithin(kMarker, 10)) << diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kMarker)), "") << diagnostics();
    }
    {
        SCOPED_TRACE("hover over the marker opens the panel over the native window; away, it closes");
        desktop.moveTo(QPoint(756, 4));
        desktop.moveTo(QPoint(756, 12));
        EXPECT_TRUE(desktop.showsWithin(kPanel, 200)) << diagnostics();
        EXPECT_TRUE(desktop.clickReaches(QPoint(100, 600)))
            << "away from the panel, a click reaches the window";
        EXPECT_TRUE(desktop.showsWithin(kMarker, 10)) << diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kMarker)), "") << "the panel closed again";
    }
    {
        SCOPED_TRACE("a card without controls");
        desktop.post(u"title=On%20Wayland&message=Clicks%20go%20around%20me"_s);
        ASSERT_TRUE(desktop.showsWithin(kCard, 60)) << diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kCard)), "") << diagnostics();
    }
    {
        SCOPED_TRACE("a card with buttons");
        desktop.post(u"title=With%20a%20button&persistent=1&openURL=https%3A%2F%2Fexample.org"_s);
        ASSERT_TRUE(desktop.showsWithin(kCard, 60)) << diagnostics();
        EXPECT_EQ(describe(desktop.missedClicks(kCard)), "") << diagnostics();
    }
}

TEST_P(BrevaneWaylandTest, TheCentreCardTakesOnlyItsOwnRectangle)
{
    const Kind kind = GetParam();
    if (const QString missing = NestedCompositor::missing(kind); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (const QString missing = missingForRealRuns({u"weston-eventdemo"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    WaylandDesktop desktop(kind);
    ASSERT_NO_FATAL_FAILURE(desktop.start({
        {u"hasCompletedOnboarding"_s, true},
        {u"toldWayInWithoutTray"_s, true},
        {u"showCardsInCenter"_s, true},
        {u"showCardsInNotch"_s, false},
    }));
    const auto diagnostics = [&] {
        return desktop.appLog().toStdString() + desktop.compositor.log().toStdString();
    };

    desktop.post(u"title=In%20the%20middle&message=Clicks%20go%20around%20me&persistent=1"_s);
    // The card (440 wide with its shadow's room, about a hundred tall) floats in the middle of the
    // screen, wherever the compositor puts a floating window there.
    const QRect middle(420, 250, 672, 480);
    ASSERT_TRUE(desktop.showsWithin(middle, 60)) << diagnostics();
    QRect card;
    for (const QRect &window : desktop.shownWindows())
        card |= window;
    EXPECT_LT(card.width(), 560) << "the card and its shadow, nothing beside";
    EXPECT_EQ(describe(desktop.missedClicks(card)), "") << diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Compositors, BrevaneWaylandTest, ::testing::Values(Kind::mutter, Kind::sway),
    [](const ::testing::TestParamInfo<Kind> &info) {
        return NestedCompositor::name(info.param).toStdString();
    });

} // namespace
} // namespace brevane
