/*
 * Runs PowerSourcesLinux against mock UPower and BlueZ services and against hand-written
 * power-supply folders, so the expected numbers don't depend on the machine's own battery. A bus
 * test first starts the services it wants, then builds the reader, registers a CallCounter as the
 * change handler, triggers a change over the bus and waits before reading again. That order
 * matters: a handler set after the trigger could miss the change. The folder test needs no bus and
 * hands in a connection that was never opened.
 */
#include "platform/power/power_sources_linux.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/mock_system_bus.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kUPower = u"org.freedesktop.UPower"_s;
const QString kUPowerPath = u"/org/freedesktop/UPower"_s;
const QString kMock = u"org.freedesktop.DBus.Mock"_s;
const QString kBlueZ = u"org.bluez"_s;
const QString kBlueZMock = u"org.bluez.Mock"_s;

// Counts a handler's calls; wait() ends at the next call (bounded).
struct CallCounter
{
    std::function<void()> handler()
    {
        return [this] {
            ++calls;
            loop.quit();
        };
    }
    // Pass the count taken before the trigger. If the handler has run since then, calls already
    // differs and the loop is never entered; quit() on a loop that isn't running leaves no trace,
    // so waiting for it would take the full ten seconds.
    bool wait(int before)
    {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (calls == before)
            loop.exec();
        return calls > before;
    }
    int calls = 0;
    QEventLoop loop;
};

struct PowerSourcesBusFixture : ::testing::Test
{
    void SetUp() override
    {
        if (const QString missing = MockSystemBus::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(bus.start());
    }

    MockSystemBus bus;
    // Empty unless a test writes to it, so no battery of the real machine shows up.
    QTemporaryDir sysfs;
};

TEST_F(PowerSourcesBusFixture, LevelComesFromTheDisplayDeviceAndFollowsItsChanges)
{
    ASSERT_TRUE(bus.startTemplate(u"upower"_s, kUPower, uR"({"OnBattery": true})"_s));
    PowerSourcesLinux sources(bus.connection(), sysfs.path());
    // The template's display device starts as no battery.
    EXPECT_EQ(sources.readInfo(), std::nullopt);

    CallCounter changes;
    sources.setPowerChanged(changes.handler());
    // 57.4 percent is read as 57, and 4440 seconds to empty as 74 minutes (4440 / 60).
    ASSERT_TRUE(bus.call(kUPower, kUPowerPath, kMock, u"SetupDisplayDevice"_s,
        {2u, 2u, 57.4, 30.0, 50.0, 10.0, qint64(4440), qint64(0), true, u""_s, 1u}));
    EXPECT_TRUE(changes.wait(0));
    EXPECT_EQ(sources.readInfo(), (BatteryInfo {57, false, 74, false}));

    // Plugging in: the daemon's OnBattery changes on its own object.
    const int before = changes.calls;
    // The count was taken just above, so calls left from the display device's change don't satisfy
    // the next wait.
    ASSERT_TRUE(bus.call(kUPower, kUPowerPath, u"org.freedesktop.DBus.Properties"_s, u"Set"_s,
        {kUPower, u"OnBattery"_s, QVariant::fromValue(QDBusVariant(false))}));
    EXPECT_TRUE(changes.wait(before));
    EXPECT_EQ(sources.readInfo()->onAC, true);
}

TEST_F(PowerSourcesBusFixture, NoDaemonsMeansNoBatteryAndNoAccessories)
{
    PowerSourcesLinux sources(bus.connection(), sysfs.filePath(u"missing"_s));
    EXPECT_EQ(sources.readInfo(), std::nullopt);
    EXPECT_TRUE(sources.readAccessories().isEmpty());
    EXPECT_EQ(sources.readDetail(), std::nullopt);

    // The capture begins before the reader is built, so a line logged during construction is
    // counted as well.
    LogCapture log;
    PowerSourcesLinux unconnected(QDBusConnection(u"never-connected"_s), sysfs.path());
    EXPECT_EQ(unconnected.readInfo(), std::nullopt);
    EXPECT_EQ(log.count(u"Brevane battery: power-source notifications unavailable"_s), 1);
}

TEST_F(PowerSourcesBusFixture, ConnectedBluetoothDeviceWithABatteryIsListed)
{
    ASSERT_TRUE(bus.startTemplate(u"bluez5"_s, kBlueZ));
    ASSERT_TRUE(bus.call(kBlueZ, u"/"_s, kBlueZMock, u"AddAdapter"_s, {u"hci0"_s, u"desk"_s}));
    ASSERT_TRUE(bus.call(
        kBlueZ, u"/"_s, kBlueZMock, u"AddDevice"_s, {u"hci0"_s, u"AA:BB:CC:DD:EE:01"_s, u"Headphones"_s}));
    ASSERT_TRUE(bus.call(
        kBlueZ, u"/"_s, kBlueZMock, u"AddDevice"_s, {u"hci0"_s, u"AA:BB:CC:DD:EE:02"_s, u"Keyboard"_s}));
    // Only the headphones get a battery. BlueZ sends Percentage as a byte, hence uchar, and the
    // outer QDBusVariant makes the argument a D-Bus variant instead of a bare byte.
    ASSERT_TRUE(bus.call(kBlueZ, u"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01"_s, kMock, u"AddProperty"_s,
        {u"org.bluez.Battery1"_s, u"Percentage"_s,
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(uchar(60))))}));

    PowerSourcesLinux sources(bus.connection(), sysfs.path());
    EXPECT_TRUE(sources.readAccessories().isEmpty()) << "nothing is connected yet";

    CallCounter connections;
    sources.setAccessoriesChanged(connections.handler());
    ASSERT_TRUE(
        bus.call(kBlueZ, u"/"_s, kBlueZMock, u"ConnectDevice"_s, {u"hci0"_s, u"AA:BB:CC:DD:EE:01"_s}));
    ASSERT_TRUE(
        bus.call(kBlueZ, u"/"_s, kBlueZMock, u"ConnectDevice"_s, {u"hci0"_s, u"AA:BB:CC:DD:EE:02"_s}));
    EXPECT_TRUE(connections.wait(0));
    // The keyboard has no Battery1 level yet is listed too, with that member left at its default.
    EXPECT_EQ(sources.readAccessories(),
        (QList<BTAccessoryBattery> {
            {u"AA:BB:CC:DD:EE:01"_s, u"Headphones"_s, 60},
            {u"AA:BB:CC:DD:EE:02"_s, u"Keyboard"_s},
        }));
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(PowerSupplyFolderTest, FirstBatteryFolderGivesTheDetail)
{
    QTemporaryDir root;
    writeFile(root.filePath(u"AC/type"_s), "Mains\n");
    writeFile(root.filePath(u"AC/online"_s), "1\n");
    // A peripheral's battery under a BAT name would not be the machine's own.
    writeFile(root.filePath(u"BAT0/type"_s), "USB\n");
    writeFile(root.filePath(u"BAT1/type"_s), "Battery\n");
    writeFile(root.filePath(u"BAT1/status"_s), "Discharging\n");
    writeFile(root.filePath(u"BAT1/cycle_count"_s), "412\n");
    // The files count in millionths: charge_full / charge_full_design is 4000000 / 5000000, so
    // health is 80, and 1500000 becomes 1500 mA. current_now has no sign here; the minus in the
    // expected -1500 goes with the Discharging status.
    writeFile(root.filePath(u"BAT1/voltage_now"_s), "12500000\n");
    writeFile(root.filePath(u"BAT1/current_now"_s), "1500000\n");
    writeFile(root.filePath(u"BAT1/charge_full_design"_s), "5000000\n");
    writeFile(root.filePath(u"BAT1/charge_full"_s), "4000000\n");
    writeFile(root.filePath(u"BAT1/charge_now"_s), "2500000\n");
    writeFile(root.filePath(u"BAT1/uevent"_s), "POWER_SUPPLY_NAME=BAT1\n");

    PowerSourcesLinux sources(QDBusConnection(u"never-connected"_s), root.path());
    const std::optional<BatteryDetail> detail = sources.readDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->healthPercent, 80);
    EXPECT_EQ(detail->cycleCount, 412);
    EXPECT_EQ(detail->milliamps, -1500);
    EXPECT_EQ(detail->designmAh, 5000);
    EXPECT_EQ(detail->remainingmAh, 2500);
    EXPECT_EQ(detail->fullyCharged, false);

    // With only a mains supply there is no battery folder to describe, so the detail is absent
    // rather than zeroed.
    QTemporaryDir desktop;
    writeFile(desktop.filePath(u"AC/type"_s), "Mains\n");
    EXPECT_EQ(
        PowerSourcesLinux(QDBusConnection(u"never-connected"_s), desktop.path()).readDetail(), std::nullopt);
}

} // namespace
} // namespace brevane
