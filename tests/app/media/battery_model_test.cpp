/*
 * Checks how the battery model copies readings from a power source, when it announces a change,
 * and how it words them for the panel. The fixture's fake holds the readings, and start() takes
 * them over and installs the callbacks that the tests then call by hand. Signals are counted to
 * show that equal readings stay quiet. The panel tests set the readings before start() and compare
 * the finished map.
 */
#include "app/media/battery_model.h"
#include "tests/fakes/fake_power_sources.h"
#include "tests/fakes/signal_counter.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

struct BatteryModelFixture : ::testing::Test
{
    BatteryModelFixture()
    {
        sources.info = BatteryInfo {64, false, 90, false};
        BatteryDetail detail;
        detail.cycleCount = 12;
        sources.detail = detail;
        sources.accessories = {{u"AA"_s, u"Mouse"_s, 40}};
    }

    // Declared before model, so the source outlives the model that was started on it.
    FakePowerSources sources;
    BatteryModel model;
};

TEST_F(BatteryModelFixture, StartReadsEverythingAndFollowsPowerChanges)
{
    model.refreshDetail();
    EXPECT_EQ(sources.detailReads, 0) << "nothing is read before start";

    model.start(sources);
    EXPECT_EQ(model.info(), sources.info);
    EXPECT_EQ(model.detail(), sources.detail);
    EXPECT_EQ(model.accessories(), sources.accessories);
    // The next steps call this callback, so the test stops here if start() did not install it.
    ASSERT_TRUE(sources.powerChanged);

    // Attached after start(), so the first readings are not counted.
    SignalCounter infoChanges(&model, QMetaMethod::fromSignal(&BatteryModel::infoChanged));
    SignalCounter detailChanges(&model, QMetaMethod::fromSignal(&BatteryModel::detailChanged));
    SignalCounter accessoryChanges(&model, QMetaMethod::fromSignal(&BatteryModel::accessoriesChanged));
    sources.powerChanged();
    model.refreshDetail();
    EXPECT_EQ(infoChanges.count() + detailChanges.count() + accessoryChanges.count(), 0)
        << "unchanged readings publish nothing";

    // Both readings change, but only the info is published; the new cycle count waits in the
    // source.
    sources.info->percent = 63;
    sources.detail->cycleCount = 13;
    sources.powerChanged();
    EXPECT_EQ(infoChanges.count(), 1);
    EXPECT_EQ(detailChanges.count(), 0) << "a power change reads no detail unless asked to";

    // Now the detail is read as well and 13 replaces 12. The info count stays at 1 because 63 was
    // already published.
    model.setWantsContinuousDetail(true);
    sources.powerChanged();
    EXPECT_EQ(infoChanges.count(), 1);
    EXPECT_EQ(detailChanges.count(), 1);
    EXPECT_EQ(model.detail()->cycleCount, 13);
}

TEST_F(BatteryModelFixture, AccessoriesKeepTheirLastLevelsUntilTheyLeave)
{
    model.start(sources);
    // Neither accessory reports a level now. The mouse keeps its earlier 40, while the pen, which
    // never had one, is left out.
    sources.accessories = {{u"AA"_s, u"Mouse"_s}, {u"BB"_s, u"Pen"_s}};
    sources.accessoriesChanged();
    EXPECT_EQ(model.accessories(), (QList<BTAccessoryBattery> {{u"AA"_s, u"Mouse"_s, 40}}));
    // Leaving the source's list drops the accessory along with its remembered level.
    sources.accessories = {};
    sources.accessoriesChanged();
    EXPECT_TRUE(model.accessories().isEmpty());
}

TEST_F(BatteryModelFixture, PanelWithoutABatteryShowsZeroInSecondaryAndNoDetailSections)
{
    sources.info.reset();
    sources.detail.reset();
    model.start(sources);
    const QVariantMap panel = model.panelValue();
    EXPECT_EQ(panel[u"percent"_s].toLongLong(), 0);
    EXPECT_EQ(panel[u"levelColour"_s].toString(), u"secondary"_s);
    EXPECT_EQ(panel[u"remainingValue"_s].toString(), u"Calculating…"_s);
    for (const QString &section : {u"showHealth"_s, u"showTemperature"_s, u"showPower"_s, u"showCapacity"_s})
        EXPECT_FALSE(panel[section].toBool()) << section.toStdString();
    // Without a battery the info value is an invalid QVariant, not a map of zeros.
    EXPECT_FALSE(model.infoValue().isValid());
}

TEST_F(BatteryModelFixture, PanelFormatsTheDetail)
{
    // fullChargemAh stays unset, which the panel shows as a dash. Of the others, 74 minutes
    // becomes 1h 14m, 35.0 °C becomes 35 × 9 / 5 + 32 = 95.0 °F, and 18.75 W is rounded to 18.8 W.
    BatteryDetail detail;
    detail.healthPercent = 79;
    detail.cycleCount = 412;
    detail.temperatureC = 35.0;
    detail.volts = 12.5;
    detail.milliamps = -1500;
    detail.watts = 18.75;
    detail.designmAh = 5000;
    detail.remainingmAh = 2500;
    sources.detail = detail;
    sources.info = BatteryInfo {15, false, 74, false};
    model.start(sources);
    const QVariantMap panel = model.panelValue();
    const std::pair<QString, QString> rows[] = {
        {u"remainingCaption"_s, u"REMAINING"_s},
        {u"remainingValue"_s, u"1h 14m"_s},
        {u"levelColour"_s, u"orange"_s},
        {u"healthWord"_s, u"Service"_s},
        {u"healthColour"_s, u"orange"_s},
        {u"cycles"_s, u"412"_s},
        {u"celsius"_s, u"35.0°C"_s},
        {u"fahrenheit"_s, u"95.0°F"_s},
        {u"temperatureWord"_s, u"Warm"_s},
        {u"watts"_s, u"18.8 W"_s},
        {u"volts"_s, u"12.50 V"_s},
        {u"current"_s, u"-1500 mA"_s},
        {u"stateText"_s, u"On Battery"_s},
        {u"stateSymbol"_s, u"battery.50"_s},
        {u"remainingmAh"_s, u"2500 mAh"_s},
        {u"fullChargemAh"_s, u"—"_s},
    };
    // Compared as text, so the rounding, units and signs are part of what is checked; the key in
    // the message tells which row failed.
    for (const auto &[key, expected] : rows)
        EXPECT_EQ(panel[key].toString(), expected) << key.toStdString();
}

} // namespace
} // namespace brevane
