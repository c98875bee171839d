#include "platform/pointer/pointer_monitor_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QStringList>

#include <memory>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kNoDisplayLine = u"Brevane pointer: no X11 display; pointer events are not delivered"_s;
const QString kGoneLine = u"Brevane pointer: the X11 display went away; pointer events are not delivered"_s;

// A display name no server answers on.
const QByteArray kNowhere = "brevane-no-such-host/unix:65432";

// Every signal of a monitor, in the order it came.
class Recorder
{
public:
    explicit Recorder(PointerMonitor &monitor)
    {
        QObject::connect(&monitor, &PointerMonitor::moved, &m_context,
            [this](bool dragging) { seen.append(dragging ? u"moved(true)"_s : u"moved(false)"_s); });
        QObject::connect(
            &monitor, &PointerMonitor::leftPressed, &m_context, [this] { seen.append(u"pressed"_s); });
        QObject::connect(
            &monitor, &PointerMonitor::leftReleased, &m_context, [this] { seen.append(u"released"_s); });
    }

    QStringList seen;

private:
    QObject m_context;
};

// Runs the event loop for a while, so that anything that would arrive does.
void settle(int ms = 300)
{
    (void)waitUntil([] { return false; }, ms);
}

qint64 cpuMicroseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

class PointerMonitorX11Test : public ::testing::Test
{
protected:
    // A private display; openbox only where its grabs are what is being shown.
    void startDisplay(bool withWindowManager = false)
    {
        const QString missing =
            X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"xprop"_s, u"xdotool"_s, u"xmessage"_s});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(m_session.start(QSize(1512, 982), withWindowManager)) << "Xvfb did not come up";
        m_monitor = std::make_unique<X11PointerMonitor>(m_session.display());
        m_recorder = std::make_unique<Recorder>(*m_monitor);
    }

    // The X server makes no raw motion of the test extension's absolute
    // moves ("mousemove"), only of relative ones, as it does of a real
    // mouse: tests place the pointer absolutely and then move it relatively.
    void place(int x, int y) { xdotool({u"mousemove"_s, QString::number(x), QString::number(y)}); }
    void moveBy(int dx, int dy)
    {
        xdotool({u"mousemove_relative"_s, QString::number(dx), QString::number(dy)});
    }

    void xdotool(const QStringList &arguments)
    {
        ASSERT_TRUE(m_session.run(u"xdotool"_s, arguments)) << arguments.join(u' ').toStdString();
    }

    // Waits until exactly `expected` has been seen, then a little longer to
    // catch anything extra.
    void expectSeen(const QStringList &expected)
    {
        (void)waitUntil([&] { return m_recorder->seen.size() >= expected.size(); }, X11Session::kWaitMs);
        settle(100);
        EXPECT_EQ(m_recorder->seen.join(u", "_s).toStdString(), expected.join(u", "_s).toStdString());
        m_recorder->seen.clear();
    }

    const TempHome m_home; // openbox and the tools keep their files here
    X11Session m_session;
    std::unique_ptr<X11PointerMonitor> m_monitor;
    std::unique_ptr<Recorder> m_recorder;
};

TEST_F(PointerMonitorX11Test, MovesAndTheLeftButtonArriveWithThePointerState)
{
    startDisplay();
    place(190, 140);
    ASSERT_TRUE(m_monitor->start());
    // A second start must not deliver every event twice.
    ASSERT_TRUE(m_monitor->start());

    moveBy(10, 10);
    expectSeen({u"moved(false)"_s});
    EXPECT_EQ(m_monitor->position(), QPointF(200, 150));
    EXPECT_FALSE(m_monitor->anyButtonPressed());

    // The press carries its moment on the server's clock, the one that
    // stamps the news of a drag.
    X11TestClient clock(m_session.display());
    quint32 pressedAt = 0;
    QObject::connect(m_monitor.get(), &PointerMonitor::leftPressed, m_monitor.get(),
        [&](quint32 time) { pressedAt = time; });
    const quint32 beforePress = clock.serverTime();
    xdotool({u"mousedown"_s, u"1"_s});
    expectSeen({u"pressed"_s});
    EXPECT_TRUE(m_monitor->anyButtonPressed());
    const quint32 afterPress = clock.serverTime();
    EXPECT_LE(beforePress, pressedAt);
    EXPECT_LE(pressedAt, afterPress);
    EXPECT_GT(pressedAt, 0U);

    moveBy(120, 90);
    expectSeen({u"moved(true)"_s});
    EXPECT_EQ(m_monitor->position(), QPointF(320, 240));
    EXPECT_TRUE(m_monitor->anyButtonPressed());

    xdotool({u"mouseup"_s, u"1"_s});
    expectSeen({u"released"_s});
    EXPECT_FALSE(m_monitor->anyButtonPressed());

    // A move after the release is no drag any more.
    moveBy(10, 20);
    expectSeen({u"moved(false)"_s});
    EXPECT_EQ(m_monitor->position(), QPointF(330, 260));
}

TEST_F(PointerMonitorX11Test, OtherButtonsShowOnlyAsHeld)
{
    startDisplay();
    ASSERT_TRUE(m_monitor->start());
    for (const QString &button : {u"2"_s, u"3"_s}) {
        SCOPED_TRACE(button.toStdString());
        xdotool({u"mousedown"_s, button});
        EXPECT_TRUE(waitUntil([&] { return m_monitor->anyButtonPressed(); }, X11Session::kWaitMs));
        xdotool({u"mouseup"_s, button});
        EXPECT_TRUE(waitUntil([&] { return !m_monitor->anyButtonPressed(); }, X11Session::kWaitMs));
        settle(100);
        EXPECT_TRUE(m_recorder->seen.isEmpty()) << m_recorder->seen.join(u", "_s).toStdString();
    }
}

TEST_F(PointerMonitorX11Test, TheLeftButtonArrivesWhileTheWindowManagerGrabsIt)
{
    startDisplay(true);
    ASSERT_TRUE(m_monitor->start());
    const QString title = u"Brevane pointer test"_s;
    m_session.spawn(u"xmessage"_s, {u"-title"_s, title, u"A window to press on"_s});
    // openbox now and then drops the first map request of a new window: map it again until it shows.
    const QStringList visible {u"search"_s, u"--onlyvisible"_s, u"--name"_s, title};
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m_session.run(u"xdotool"_s, visible))
                return true;
            (void)m_session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title, u"windowmap"_s});
            return false;
        },
        X11Session::kWaitMs));
    xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, title, u"mousemove"_s, u"--window"_s, u"%1"_s,
        u"5"_s, u"5"_s});
    settle(100);
    m_recorder->seen.clear();

    // Openbox holds a passive grab on its clients for click-to-focus: the
    // press goes to openbox, yet every listener sees the raw event.
    xdotool({u"mousedown"_s, u"1"_s});
    xdotool({u"mouseup"_s, u"1"_s});
    expectSeen({u"pressed"_s, u"released"_s});
}

TEST_F(PointerMonitorX11Test, QueuedMovesComeAsOneAndKeepTheirPlace)
{
    startDisplay();
    place(0, 0);
    ASSERT_TRUE(m_monitor->start());
    settle(100);
    X11TestClient client(m_session.display());
    ASSERT_TRUE(client.isConnected());

    // Nothing is read while the tool runs: its events wait in the queue
    // together, as they do when the main thread is busy.
    xdotool({u"mousemove_relative"_s, u"10"_s, u"10"_s, u"mousemove_relative"_s, u"10"_s, u"10"_s,
        u"mousemove_relative"_s, u"10"_s, u"10"_s});
    client.sync();
    expectSeen({u"moved(false)"_s});
    EXPECT_EQ(m_monitor->position(), QPointF(30, 30));

    xdotool({u"mousemove_relative"_s, u"10"_s, u"10"_s, u"mousedown"_s, u"1"_s, u"mousemove_relative"_s,
        u"10"_s, u"10"_s, u"mousemove_relative"_s, u"10"_s, u"10"_s, u"mouseup"_s, u"1"_s});
    client.sync();
    // The drag's moves were made with the button down, though it is up by
    // the time they are read.
    expectSeen({u"moved(false)"_s, u"pressed"_s, u"moved(true)"_s, u"released"_s});
    EXPECT_EQ(m_monitor->position(), QPointF(60, 60));
}

TEST_F(PointerMonitorX11Test, NothingArrivesAtRestOrAfterStop)
{
    startDisplay();
    place(200, 200);
    ASSERT_TRUE(m_monitor->start());
    settle();
    EXPECT_TRUE(m_recorder->seen.isEmpty()) << m_recorder->seen.join(u", "_s).toStdString();

    moveBy(100, 100);
    expectSeen({u"moved(false)"_s});
    settle();
    EXPECT_TRUE(m_recorder->seen.isEmpty()) << m_recorder->seen.join(u", "_s).toStdString();

    m_monitor->stop();
    xdotool({u"mousemove_relative"_s, u"5"_s, u"5"_s, u"mousedown"_s, u"1"_s, u"mouseup"_s, u"1"_s});
    settle();
    EXPECT_TRUE(m_recorder->seen.isEmpty()) << m_recorder->seen.join(u", "_s).toStdString();
    // The pointer can still be asked about.
    EXPECT_EQ(m_monitor->position(), QPointF(305, 305));

    ASSERT_TRUE(m_monitor->start());
    moveBy(5, 0);
    expectSeen({u"moved(false)"_s});
}

TEST_F(PointerMonitorX11Test, AListenerMayStopDeliveryMidQueue)
{
    startDisplay();
    ASSERT_TRUE(m_monitor->start());
    settle(100);
    X11TestClient client(m_session.display());
    QObject::connect(
        m_monitor.get(), &PointerMonitor::leftPressed, m_monitor.get(), [&] { m_monitor->stop(); });
    xdotool({u"mousedown"_s, u"1"_s, u"mousemove_relative"_s, u"5"_s, u"5"_s, u"mouseup"_s, u"1"_s});
    client.sync();
    expectSeen({u"pressed"_s});
}

TEST_F(PointerMonitorX11Test, ADisplayThatGoesAwayIsLetGoOnce)
{
    startDisplay();
    LogCapture log;
    ASSERT_TRUE(m_monitor->start());
    m_session.stopAll();
    ASSERT_TRUE(waitUntil([&] { return log.contains(kGoneLine); }, X11Session::kWaitMs));

    // A dead socket stays readable: watching it still would spin.
    const qint64 cpuBefore = cpuMicroseconds();
    settle();
    EXPECT_LT(cpuMicroseconds() - cpuBefore, 150000);
    EXPECT_EQ(log.count(kGoneLine), 1);
    EXPECT_TRUE(m_recorder->seen.isEmpty()) << m_recorder->seen.join(u", "_s).toStdString();
    EXPECT_EQ(m_monitor->position(), QPointF());
    EXPECT_FALSE(m_monitor->anyButtonPressed());

    EXPECT_FALSE(m_monitor->start());
    EXPECT_EQ(log.lines(), QStringList {kGoneLine});
}

TEST(PointerMonitorX11NoDisplayTest, StartFailsAndSaysSoOnce)
{
    LogCapture log;
    X11PointerMonitor monitor(kNowhere);
    Recorder recorder(monitor);
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.start());
    settle(50);
    EXPECT_TRUE(recorder.seen.isEmpty());
    EXPECT_EQ(monitor.position(), QPointF());
    EXPECT_FALSE(monitor.anyButtonPressed());
    EXPECT_EQ(log.lines(), QStringList {kNoDisplayLine});
    monitor.stop();
}

TEST_F(PointerMonitorX11Test, TheSystemMonitorFollowsTheDisplayVariable)
{
    startDisplay();
    place(60, 60);
    ScopedEnvironment environment;
    environment.set("DISPLAY", m_session.display());
    const std::unique_ptr<PointerMonitor> monitor = makeSystemPointerMonitor();
    Recorder recorder(*monitor);
    ASSERT_TRUE(monitor->start());
    moveBy(10, 20);
    EXPECT_TRUE(waitUntil([&] { return !recorder.seen.isEmpty(); }, X11Session::kWaitMs));
    EXPECT_EQ(monitor->position(), QPointF(70, 80));
}

TEST(PointerMonitorX11ScaleTest, RootPointsBecomeQtsLogicalCoordinates)
{
    using Screen = X11PointerMonitor::ScreenScale;
    const QList<Screen> single {{QRect(0, 0, 1512, 982), 1.0}};
    // Two screens at twice the density: the second begins where the first
    // ends in root pixels (2000), and Qt keeps that corner as it is.
    const QList<Screen> doubled {{QRect(0, 0, 1000, 500), 2.0}, {QRect(2000, 0, 800, 600), 2.0}};
    const QList<Screen> mixed {{QRect(0, 0, 1512, 982), 1.0}, {QRect(1512, 0, 1280, 720), 1.5}};
    const struct
    {
        const char *name;
        QList<Screen> screens;
        QPoint root;
        QPointF expected;
    } cases[] = {
        {"no screens known", {}, QPoint(640, 480), QPointF(640, 480)},
        {"one screen at 1x", single, QPoint(640, 480), QPointF(640, 480)},
        {"2x, first screen", doubled, QPoint(200, 100), QPointF(100, 50)},
        {"2x, last pixel of the first screen", doubled, QPoint(1999, 999), QPointF(999.5, 499.5)},
        {"2x, second screen", doubled, QPoint(2400, 300), QPointF(2200, 150)},
        {"1.5x beside 1x", mixed, QPoint(1812, 150), QPointF(1712, 100)},
        {"1x beside 1.5x", mixed, QPoint(1511, 981), QPointF(1511, 981)},
        {"off every screen", doubled, QPoint(5000, 5000), QPointF(5000, 5000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11PointerMonitor::logicalPosition(c.root, c.screens), c.expected);
    }
}

TEST(PointerMonitorX11TwinsTest, EachXWaylandSeatsAbsolutePointerFindsItsOwnRelativeOne)
{
    using Device = X11PointerMonitor::Device;
    using Twins = QHash<quint16, quint16>;
    const Device xtest {4, "Virtual core XTEST pointer"};
    const struct
    {
        const char *name;
        QList<Device> pointers;
        Twins expected;
    } cases[] = {
        {"a seat with both", {xtest, {6, "xwayland-pointer:13"}, {7, "xwayland-relative-pointer:13"}},
            {{6, 7}}},
        {"two seats, listed out of order",
            {{9, "xwayland-relative-pointer:21"}, {6, "xwayland-pointer:13"}, {8, "xwayland-pointer:21"},
                {7, "xwayland-relative-pointer:13"}},
            {{6, 7}, {8, 9}}},
        // A compositor without relative pointers: every move comes from the absolute device, and
        // XWayland checks the leave against it.
        {"no relative device", {xtest, {6, "xwayland-pointer:13"}}, {}},
        {"another seat's relative device", {{6, "xwayland-pointer:13"}, {7, "xwayland-relative-pointer:14"}},
            {}},
        {"an X server's own devices", {xtest, {6, "Xvfb mouse"}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11PointerMonitor::relativeTwins(c.pointers), c.expected);
    }
}

} // namespace
} // namespace brevane
