/*
 * Checks the functions that turn optional battery readings into the words, colour names and symbol
 * names of the battery panel. They are called with plain values and their results compared
 * directly, so the tests share no state and can run in any order. The cases sit on the boundaries
 * between colours and words, and on absent readings, which must still give something to show.
 */
#include "core/media/battery_panel_texts.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using namespace BatteryPanelTexts;

// Only the current and the full flag are set and the other fields stay absent, so a result can
// depend on nothing else in the detail.
BatteryDetail withCurrent(std::optional<qint64> milliamps, std::optional<bool> full = std::nullopt)
{
    BatteryDetail detail;
    detail.milliamps = milliamps;
    detail.fullyCharged = full;
    return detail;
}

TEST(BatteryPanelTextsTest, LevelColourAndRemainingTime)
{
    struct Row
    {
        std::optional<BatteryInfo> info;
        QString colour;
        QString caption;
        QString value;
    };
    // 20 is still orange and 21 is the first green level. Charging overrides the level, so 5
    // percent on the charger is green. 59 minutes are written without an hour part, and a missing
    // estimate gives the calculating text instead of an empty one.
    const Row rows[] = {
        {std::nullopt, u"secondary"_s, u"Remaining"_s, u"Calculating…"_s},
        {BatteryInfo {10, false, 74, false}, u"red"_s, u"Remaining"_s, u"1h 14m"_s},
        {BatteryInfo {20, false, 59, false}, u"orange"_s, u"Remaining"_s, u"59m"_s},
        {BatteryInfo {21, false, std::nullopt, false}, u"green"_s, u"Remaining"_s, u"Calculating…"_s},
        {BatteryInfo {5, true, std::nullopt, true}, u"green"_s, u"Until Full"_s, u"Calculating…"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.colour.toStdString());
        EXPECT_EQ(levelColour(row.info), row.colour);
        EXPECT_EQ(remainingCaption(row.info), row.caption);
        EXPECT_EQ(remainingValue(row.info), row.value);
    }
}

TEST(BatteryPanelTextsTest, StateSymbolAndText)
{
    const BatteryInfo charging {50, true, std::nullopt, true};
    const BatteryInfo discharging {50, false, std::nullopt, false};
    struct Row
    {
        const char *name;
        std::optional<BatteryInfo> info;
        std::optional<BatteryDetail> detail;
        QString symbol;
        QString text;
    };
    // The full flag wins over charging in the text, though the symbol remains the bolt. A current
    // of exactly 0 means plugged in but not charging, while a negative one means the battery is
    // being drained; its symbol then carries the level, 50 here.
    const Row rows[] = {
        {"charging", charging, std::nullopt, u"bolt.fill"_s, u"Charging"_s},
        {"full wins over charging", charging, withCurrent(0, true), u"bolt.fill"_s, u"Fully Charged"_s},
        {"no current on the plug", discharging, withCurrent(0), u"powerplug.fill"_s, u"Not Charging"_s},
        {"drawing current", discharging, withCurrent(-1200), u"battery.50"_s, u"On Battery"_s},
        {"nothing known", std::nullopt, std::nullopt, u"powerplug.fill"_s, u"On Battery"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stateSymbol(row.info, row.detail), row.symbol);
        EXPECT_EQ(stateText(row.info, row.detail), row.text);
    }
}

TEST(BatteryPanelTextsTest, TemperatureHealthAndAccessoryLevels)
{
    // Each limit belongs to the hotter side: 34.9 is normal, 35.0 already warm and 45.0 already
    // hot. A missing temperature gives an empty word, and a missing health counts as green.
    EXPECT_EQ(temperatureWord(34.9), u"Normal"_s);
    EXPECT_EQ(temperatureColour(34.9), u"green"_s);
    EXPECT_EQ(temperatureWord(35.0), u"Warm"_s);
    EXPECT_EQ(temperatureColour(35.0), u"orange"_s);
    EXPECT_EQ(temperatureWord(45.0), u"Hot"_s);
    EXPECT_EQ(temperatureColour(45.0), u"red"_s);
    EXPECT_EQ(temperatureWord(std::nullopt), QString());
    EXPECT_EQ(healthColour(79), u"orange"_s);
    EXPECT_EQ(healthColour(80), u"green"_s);
    EXPECT_EQ(healthColour(std::nullopt), u"green"_s);

    // The left and right levels are listed when there is no overall level. With an overall level
    // of 60 the left value of 80 is ignored, and the case level alone still yields a text.
    EXPECT_EQ(accessoryLevels({u"a"_s, u"Buds"_s, std::nullopt, 80, 75}), u"L 80% · R 75%"_s);
    EXPECT_EQ(accessoryLevels({u"a"_s, u"Mouse"_s, 60, 80}), u"60%"_s);
    EXPECT_EQ(
        accessoryLevels({u"a"_s, u"Case"_s, std::nullopt, std::nullopt, std::nullopt, 40}), u"Case 40%"_s);
}

} // namespace
} // namespace brevane
