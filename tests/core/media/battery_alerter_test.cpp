/*
 * Feeds hand-made battery readings to a BatteryAlerter and checks which notification cards come
 * out, with what text and urgency. The fixture routes the alerter's callbacks into a card list and
 * a boolean, so a test reads its results from there and needs no real battery. The alerter
 * remembers between calls what it has already announced, so the order of readings inside a test is
 * part of what is tested. The preview test calls a static function and needs neither the fixture
 * nor its state.
 */
#include "core/media/battery_alerter.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The callbacks capture this, so cards from the member alerter land in this fixture's own list.
// GoogleTest builds a new fixture for each test, hence no announced level carries over from one
// test to the next.
struct AlerterFixture : ::testing::Test
{
    AlerterFixture()
    {
        alerter.post = [this](const ActivityItem &item) { cards.append(item); };
        alerter.healthNoticeShown = [this] { return noticeShown; };
        alerter.markHealthNoticeShown = [this] { noticeShown = true; };
    }

    QStringList titles() const
    {
        QStringList list;
        for (const ActivityItem &card : cards)
            list.append(card.title);
        return list;
    }

    // Each level becomes one reading off the charger without a time estimate. The two trailing
    // false arguments switch off the full-charge card and the time-left text, so only the warn and
    // critical levels can produce cards here.
    void discharge(std::initializer_list<qint64> levels, qint64 warn = 15, qint64 critical = 5)
    {
        for (qint64 level : levels)
            alerter.check(BatteryInfo {level, false, std::nullopt, false}, warn, critical, false, false);
    }

    BatteryAlerter alerter;
    QList<ActivityItem> cards;
    bool noticeShown = false;
};

TEST_F(AlerterFixture, DischargeWarnsOnceAtEachLevelAndChargingReArms)
{
    // 16 is above both limits, 15 reaches warn, 14 is silent because the warning is spent, 5
    // reaches critical and 4 is silent again. Both limits are therefore inclusive.
    discharge({16, 15, 14, 5, 4});
    // The assertion has to stop the test on a mismatch, because the next lines index cards[0] and
    // cards[1].
    ASSERT_EQ(titles(), (QStringList {u"Battery at 15%"_s, u"Battery at 5%"_s}));
    EXPECT_FALSE(cards[0].persistent);
    EXPECT_EQ(cards[0].message, u"Running on battery."_s);
    EXPECT_EQ(cards[0].flashStyle, CardFlash::orange);
    EXPECT_TRUE(cards[1].persistent);
    EXPECT_EQ(cards[1].message, u"Connect the charger."_s);
    EXPECT_EQ(cards[1].symbol, u"battery.0"_s);
    EXPECT_EQ(cards[1].holdPolicy, HoldPolicy::never);

    // A single charging reading adds no card itself but re-arms the warning, so the following 15
    // gives the third card.
    alerter.check(BatteryInfo {6, true, std::nullopt, true}, 15, 5, false, false);
    discharge({15});
    EXPECT_EQ(titles().size(), 3);
    EXPECT_EQ(titles().last(), u"Battery at 15%"_s);
}

TEST_F(AlerterFixture, EdgeReadingsOfTheDischarge)
{
    struct Row
    {
        const char *name;
        std::initializer_list<qint64> levels;
        qint64 warn;
        qint64 critical;
        QStringList expected;
    };
    // In the first row 3 is under both limits, yet only the critical card appears, and 2 does not
    // bring the skipped warning later. In the second row the limits are swapped: 9 is critical
    // under 10, and 4, although under the warn limit of 5, adds nothing.
    const Row rows[] = {
        {"a first reading below critical gives only the critical card", {3, 2}, 15, 5, {u"Battery at 3%"_s}},
        {"warn below critical: only critical", {12, 9, 4}, 5, 10, {u"Battery at 9%"_s}},
        {"percent 0 changes nothing", {0}, 15, 5, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BatteryAlerter fresh;
        // Assigning a new alerter discards the levels announced in the previous row, and its
        // callbacks too, which is why post must be set again before the readings start.
        alerter = fresh;
        cards.clear();
        alerter.post = [this](const ActivityItem &item) { cards.append(item); };
        discharge(row.levels, row.warn, row.critical);
        EXPECT_EQ(titles(), row.expected);
    }
    // A zero reading does not count as the first reading: the next charging
    // reading after a warning still re-arms.
    discharge({15});
    // The level is 0, so this reading leaves the spent warning as it is even though it says
    // charging: 14 adds no card and the count stays at the one from 15.
    alerter.check(BatteryInfo {0, true, std::nullopt, true}, 15, 5, false, false);
    discharge({14});
    EXPECT_EQ(titles().size(), 1);
}

TEST_F(AlerterFixture, TimeLeftGoesIntoTheSubtitle)
{
    // 74 minutes become 1h 14m and form the whole message of a warning, while the critical card
    // puts its 12 minutes after the advice to connect the charger.
    alerter.check(BatteryInfo {15, false, 74, false}, 15, 5, false, true);
    alerter.check(BatteryInfo {5, false, 12, false}, 15, 5, false, true);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].message, u"About 1h 14m left."_s);
    EXPECT_EQ(cards[1].message, u"Connect the charger. About 12m left."_s);
    EXPECT_EQ(cards[0].holdPolicy, HoldPolicy::lowPriority);
    // A full hour count still shows its zero minutes.
    EXPECT_EQ(BatteryAlerter::duration(120), u"2h 0m"_s);
}

TEST_F(AlerterFixture, FullCardOncePerStayOnTheCharger)
{
    // The fourth argument of check is true here, which switches on the full-charge card.
    const auto read = [this](qint64 level, bool charging, bool onAC) {
        alerter.check(BatteryInfo {level, charging, std::nullopt, onAC}, 15, 5, true, false);
    };
    read(100, true, true);
    read(100, true, true);
    read(100, true, true);
    EXPECT_EQ(titles(), QStringList {u"Fully charged"_s});
    // Leaving the charger ends the stay, so the next 100 on the charger gives a second card,
    // whereas the repeated readings above gave just one.
    read(99, false, false);
    read(100, true, true);
    EXPECT_EQ(titles(), (QStringList {u"Fully charged"_s, u"Fully charged"_s}));
    EXPECT_EQ(cards[0].message, u"100%. You can unplug."_s);

    // This alerter has no history, so nothing but the false fourth argument can hold back the
    // card. It posts into the same list, whose size must stay at 2.
    BatteryAlerter quiet;
    quiet.post = [this](const ActivityItem &item) { cards.append(item); };
    quiet.check(BatteryInfo {100, true, std::nullopt, true}, 15, 5, false, false);
    EXPECT_EQ(cards.size(), 2);
}

TEST_F(AlerterFixture, TemperatureFiresAtTheThresholdAndReArmsThreeDegreesBelow)
{
    const auto at = [this](double celsius, qint64 threshold = 45) {
        BatteryDetail detail;
        detail.temperatureC = celsius;
        alerter.checkTemperature(detail, threshold, false);
    };
    // With a threshold of 45 the first reading fires. 44 is only one degree below and does not
    // re-arm, so 46 stays silent. 42 is 45 minus 3 and re-arms, so 45.5 fires again and is shown
    // rounded as 46.
    at(45.0);
    at(44.0);
    at(46.0);
    EXPECT_EQ(cards.size(), 1);
    at(42.0);
    at(45.5);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[1].message, u"46°C. Heavy work or sun, worth a look."_s);
    // Neither a threshold of 0, even at 90 degrees, nor a detail without a temperature may add a
    // card.
    at(90.0, 0);
    alerter.checkTemperature(BatteryDetail {}, 45, false);
    EXPECT_EQ(cards.size(), 2);
}

TEST_F(AlerterFixture, HealthNoticeOnceEverBelowEighty)
{
    BatteryDetail worn;
    worn.healthPercent = 79;
    BatteryDetail fine;
    fine.healthPercent = 80;
    // 80 percent is still fine and 79 is the first value that counts as worn. The flag checked at
    // the end shows that the alerter reported the notice through markHealthNoticeShown.
    alerter.checkHealth(fine, false);
    alerter.checkHealth(worn, false);
    alerter.checkHealth(worn, false);
    EXPECT_EQ(titles(), QStringList {u"Battery health at 79%"_s});
    EXPECT_TRUE(noticeShown);
}

TEST(BatteryAlerterPreviewTest, EachKindHasItsSample)
{
    struct Row
    {
        QString kind;
        QString title;
        QString message;
    };
    // An unknown kind falls back to the warn sample, as the last row shows.
    const Row rows[] = {
        {u"critical"_s, u"Battery at 5%"_s, u"Connect the charger. About 12m left."_s},
        {u"full"_s, u"Fully charged"_s, u"100%. You can unplug."_s},
        {u"health"_s, u"Battery health at 79%"_s,
            u"Brevane considers this service range. The Battery window has the details."_s},
        {u"hot"_s, u"Battery running hot"_s, u"46°C. Heavy work or sun, worth a look."_s},
        {u"warn"_s, u"Battery at 15%"_s, u"About 1h 14m left."_s},
        {u"anything"_s, u"Battery at 15%"_s, u"About 1h 14m left."_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind.toStdString());
        const ActivityItem item = BatteryAlerter::previewItem(row.kind);
        EXPECT_EQ(item.title, row.title);
        EXPECT_EQ(item.message, row.message);
        // The samples share one hold policy, so even the warn sample differs here from the live
        // warning, which uses lowPriority.
        EXPECT_EQ(item.holdPolicy, HoldPolicy::never);
        EXPECT_TRUE(item.emphasized);
    }
}

} // namespace
} // namespace brevane
