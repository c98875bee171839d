/*
 * Checks the conversion of raw power data into the structures used by the battery code. Display
 * device properties become a BatteryInfo, the text values of a kernel power supply become a
 * BatteryDetail, and Bluetooth device readings become a list of accessory levels that is then
 * merged with published ones. Two helpers build a valid input, and the cases change single values
 * in it, so a failing row points at the one value that differs. Bad input must leave values absent
 * and not produce wrong numbers.
 */
#include "core/media/battery_readings.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using namespace BatteryReadings;

// Builds a battery that is present. The times are in seconds, and the default of 0 stands for no
// estimate.
QVariantMap displayDevice(double percentage, uint state, qint64 toEmpty = 0, qint64 toFull = 0)
{
    return {
        {u"Type"_s, 2u},
        {u"IsPresent"_s, true},
        {u"Percentage"_s, percentage},
        {u"State"_s, state},
        {u"TimeToEmpty"_s, toEmpty},
        {u"TimeToFull"_s, toFull},
    };
}

TEST(BatteryReadingsTest, DisplayDeviceGivesLevelStateAndTimeLeft)
{
    struct Row
    {
        const char *name;
        QVariantMap device;
        std::optional<bool> onBattery;
        std::optional<BatteryInfo> expected;
    };
    // Apart from the one changed key both maps are well formed, so the type or the missing
    // presence alone must make the result empty.
    QVariantMap lineOnly = displayDevice(0, 0);
    lineOnly[u"Type"_s] = 1u;
    QVariantMap absent = displayDevice(50, 2);
    absent[u"IsPresent"_s] = false;
    // Seconds become whole minutes: 4440 / 60 = 74 and 1800 / 60 = 30. When charging, the time to
    // full is used and the 999 seconds to empty are ignored, but state 4 still takes the time to
    // empty, 36000 / 60 = 600. 59 seconds are less than a minute and give no estimate. The
    // optional flag says whether the machine runs on battery; its inverse becomes the last field,
    // and without it a charging state implies the charger.
    const Row rows[] = {
        {"discharging with an estimate", displayDevice(57.4, 2, 4440), true,
            BatteryInfo {57, false, 74, false}},
        {"half rounds away from zero", displayDevice(0.5, 2), true,
            BatteryInfo {1, false, std::nullopt, false}},
        {"charging uses the time to full", displayDevice(80, 1, 999, 1800), false,
            BatteryInfo {80, true, 30, true}},
        {"fully charged counts as charging, time to empty", displayDevice(100, 4, 36000, 0), false,
            BatteryInfo {100, true, 600, true}},
        {"pending charge is not charging", displayDevice(80, 5), false,
            BatteryInfo {80, false, std::nullopt, true}},
        {"under a minute or negative is no estimate", displayDevice(40, 2, 59), true,
            BatteryInfo {40, false, std::nullopt, false}},
        {"out of range clamps", displayDevice(104, 2), true, BatteryInfo {100, false, std::nullopt, false}},
        {"no daemon word: charging means the charger", displayDevice(30, 1), std::nullopt,
            BatteryInfo {30, true, std::nullopt, true}},
        {"a line-power display device is no battery", lineOnly, false, std::nullopt},
        {"a battery not present", absent, true, std::nullopt},
        {"nothing at all", QVariantMap {}, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(infoFromDisplayDevice(row.device, row.onBattery), row.expected);
    }
}

// A complete charge-based supply in the kernel's units: microvolts, microamperes,
// microampere-hours, and tenths of a degree for temp.
QHash<QString, QString> chargeBattery()
{
    return {
        {u"status"_s, u"Discharging"_s},
        {u"cycle_count"_s, u"412"_s},
        {u"voltage_now"_s, u"12500000"_s},
        {u"current_now"_s, u"1500000"_s},
        {u"charge_full_design"_s, u"5000000"_s},
        {u"charge_full"_s, u"4000000"_s},
        {u"charge_now"_s, u"2500000"_s},
        {u"temp"_s, u"305"_s},
    };
}

TEST(BatteryReadingsTest, ChargeBasedSupplyGivesEveryDetail)
{
    BatteryDetail expected;
    // Health is the full charge over the design charge, 4000000 / 5000000 = 80 percent.
    expected.healthPercent = 80;
    expected.cycleCount = 412;
    expected.temperatureC = 30.5;
    expected.volts = 12.5;
    // The reading itself is positive; the minus sign comes from the Discharging status.
    expected.milliamps = -1500;
    // 12.5 V times 1.5 A. Power stays positive even though the current is negative.
    expected.watts = 18.75;
    expected.designmAh = 5000;
    expected.fullChargemAh = 4000;
    expected.remainingmAh = 2500;
    expected.fullyCharged = false;
    EXPECT_EQ(detailFromPowerSupply(chargeBattery()), expected);
}

TEST(BatteryReadingsTest, EnergyBasedSupplyIsTurnedIntoCharge)
{
    // 57 Wh at a design voltage of 11.4 V is 5000 mAh; 9.5 W at 11.4 V is 833 mA.
    const QHash<QString, QString> supply {
        {u"status"_s, u"Charging"_s},
        {u"voltage_now"_s, u"11400000"_s},
        {u"voltage_min_design"_s, u"11400000"_s},
        {u"power_now"_s, u"9500000"_s},
        {u"energy_full_design"_s, u"57000000"_s},
        {u"energy_full"_s, u"45600000"_s},
        {u"energy_now"_s, u"22800000"_s},
    };
    // The remaining capacities are divided by the same design voltage: 45.6 Wh / 11.4 V = 4000 mAh
    // and 22.8 Wh / 11.4 V = 2000 mAh.
    const BatteryDetail detail = detailFromPowerSupply(supply);
    EXPECT_EQ(detail.designmAh, 5000);
    EXPECT_EQ(detail.fullChargemAh, 4000);
    EXPECT_EQ(detail.remainingmAh, 2000);
    EXPECT_EQ(detail.healthPercent, 80);
    EXPECT_EQ(detail.milliamps, 833);
    ASSERT_TRUE(detail.watts);
    // The power is not the raw 9.5 W but is worked out again from the rounded current: 11.4 V
    // times 0.833 A = 9.496 W. The comparison needs a tolerance because the product is a
    // floating-point value.
    EXPECT_NEAR(*detail.watts, 9.496, 0.001);
    EXPECT_FALSE(detail.cycleCount);
    EXPECT_FALSE(detail.temperatureC);
}

TEST(BatteryReadingsTest, ValuesOutsideTheirRangesLeaveOnlyTheirFieldAbsent)
{
    struct Row
    {
        const char *name;
        QHash<QString, QString> changes;
        // Tests the field that must vanish or change and, in several rows, a neighbour that must
        // survive, so that one bad value cannot silently empty the whole detail.
        std::function<bool(const BatteryDetail &)> holds;
    };
    // 5500000 / 5000000 is 110 percent: health is capped at 100, but the full charge is dropped
    // because it exceeds the design. 6100000 gives 122 percent and is refused outright. A temp of
    // 900 means 90 degrees. 900000 microvolts are 0.9 V, and without a usable voltage current and
    // power go as well. 12 V times 20 A gives the refused 240 W, yet the current itself stays.
    const Row rows[] = {
        {"110 % health is capped", {{u"charge_full"_s, u"5500000"_s}},
            [](const BatteryDetail &d) { return d.healthPercent == 100 && !d.fullChargemAh; }},
        {"122 % health is refused", {{u"charge_full"_s, u"6100000"_s}},
            [](const BatteryDetail &d) { return !d.healthPercent && d.cycleCount == 412; }},
        {"a hot sensor out of range", {{u"temp"_s, u"900"_s}},
            [](const BatteryDetail &d) { return !d.temperatureC; }},
        {"a low voltage drops volts, current and power", {{u"voltage_now"_s, u"900000"_s}},
            [](const BatteryDetail &d) { return !d.volts && !d.milliamps && !d.watts; }},
        {"240 W is no power reading", {{u"voltage_now"_s, u"12000000"_s}, {u"current_now"_s, u"20000000"_s}},
            [](const BatteryDetail &d) { return !d.watts && d.milliamps == -20000; }},
        {"no design capacity drops the capacities and health", {{u"charge_full_design"_s, u"0"_s}},
            [](const BatteryDetail &d) {
                // The design capacity is the yardstick for the other capacities, so a design of 0
                // takes them and the health with it.
                return !d.designmAh && !d.remainingmAh && !d.fullChargemAh && !d.healthPercent;
            }},
        {"more left than the design holds", {{u"charge_now"_s, u"5100000"_s}},
            [](const BatteryDetail &d) { return !d.remainingmAh && d.designmAh == 5000; }},
        {"a cycle count past 10000", {{u"cycle_count"_s, u"10001"_s}},
            [](const BatteryDetail &d) { return !d.cycleCount && d.healthPercent == 80; }},
        {"text where a number belongs", {{u"cycle_count"_s, u"unknown"_s}},
            [](const BatteryDetail &d) { return !d.cycleCount; }},
        {"full and charging currents are positive", {{u"status"_s, u"Full"_s}, {u"current_now"_s, u"0"_s}},
            [](const BatteryDetail &d) { return d.fullyCharged == true && d.milliamps == 0; }},
        {"a driver that signs its own current",
            {{u"status"_s, u"Charging"_s}, {u"current_now"_s, u"-800000"_s}},
            [](const BatteryDetail &d) { return d.milliamps == 800; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QHash<QString, QString> supply = chargeBattery();
        // Inserting a hash overwrites keys that already exist, so the row's values replace the
        // valid ones in a copy made anew for each row.
        supply.insert(row.changes);
        EXPECT_TRUE(row.holds(detailFromPowerSupply(supply)));
    }
    EXPECT_EQ(detailFromPowerSupply({}), BatteryDetail {});
}

TEST(BatteryReadingsTest, AccessoriesListConnectedDevicesAndKeepTheirLastLevels)
{
    // The mouse is not connected and must be left out. The pen has no address, so its name serves
    // as the id, and its level of 0 counts as unknown. The last device has neither address nor
    // name and gets placeholders; its 101 is out of range and dropped.
    const QList<DeviceReading> devices {
        {u"AA:BB"_s, u"Headphones"_s, true, 60},
        {u"CC:DD"_s, u"Mouse"_s, false, 40},
        {std::nullopt, u"Pen"_s, true, 0},
        {std::nullopt, std::nullopt, true, 101},
    };
    const QList<BTAccessoryBattery> rows = accessoriesFromDevices(devices);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (BTAccessoryBattery {u"AA:BB"_s, u"Headphones"_s, 60}));
    EXPECT_EQ(rows[1], (BTAccessoryBattery {u"Pen"_s, u"Pen"_s}));
    EXPECT_EQ(rows[2], (BTAccessoryBattery {u"unknown"_s, u"Bluetooth device"_s}));

    // Both published entries carry the id of the pen. The first one replaces the pen read from the
    // devices, including its name, and the second is ignored.
    const QList<BTAccessoryBattery> published {{u"Pen"_s, u"Stylus"_s, 30}, {u"Pen"_s, u"Second"_s, 10}};
    const QList<BTAccessoryBattery> merged = mergeAccessories(rows, published);
    // The headphones have a level and no published match, so they stay as read. The placeholder
    // row has neither a level nor a match and does not appear.
    EXPECT_EQ(merged, (QList<BTAccessoryBattery> {rows[0], published[0]}));
}

} // namespace
} // namespace brevane
