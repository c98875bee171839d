/*
 * Runs the battery feature from power readings to posted cards and an open window, with fakes or a
 * mock D-Bus in place of the machine's battery. A rig builds the cards and media features on one
 * context, runs the battery's launch steps and records the cards that come out. A test then
 * changes the power source, a setting or the clock, or posts a notification, and checks the
 * recorded titles or the window. The bus tests wait for each reading to arrive, while the others
 * call the fake's callback directly.
 */
#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/media/battery_model.h"
#include "app/media/battery_window_controller.h"
#include "app/media/energy_model.h"
#include "app/media/media_feature.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/power/power_sources_linux.h"
#include "tests/fakes/fake_power_sources.h"
#include "tests/fakes/fake_screens.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/mock_system_bus.h"
#include "tests/fakes/temp_home.h"

#include <QDBusObjectPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kUPower = u"org.freedesktop.UPower"_s;
const QString kUPowerPath = u"/org/freedesktop/UPower"_s;
// The interface python-dbusmock adds to its mocked objects; its methods change the mock's state
// from the test.
const QString kMock = u"org.freedesktop.DBus.Mock"_s;
const QString kDisplayDevice = u"/org/freedesktop/UPower/devices/DisplayDevice"_s;

// The cards and media features over a private context; the battery's launch
// steps run by name, in the shell's order, and every posted card is recorded.
struct BatteryRig
{
    // The context is filled before the features are built on it, and the recorder is attached
    // before launch() runs, so a card posted during launch, such as the health notice, is caught
    // too.
    explicit BatteryRig(std::unique_ptr<PowerSources> sources)
    {
        context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        context.powerSources = std::move(sources);
        context.screens = std::make_unique<FakeScreens>(
            QList<Screen> {FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), 982)});
        cards = std::make_unique<CardsFeature>(context);
        media = std::make_unique<MediaFeature>(context, *cards);
        recording = cards->model().recorded.add([this](const ActivityItem &card, bool held) {
            posted.append(card);
            // The parameter hides the field of the same name, hence this->. Both lists grow
            // together, so an index means the same card in each.
            this->held.append(held);
        });
    }
    // media was built on cards, so it goes first. Both go while posted and held, which the
    // recorder writes to, still exist.
    ~BatteryRig()
    {
        media.reset();
        cards.reset();
    }

    // A failed ASSERT returns from launch() alone, not from the calling test: the later steps stay
    // unrun and the test goes on, marked as failed.
    void launch()
    {
        const QStringList order {
            u"startBattery"_s, u"observeOpenBattery"_s, u"batteryAlerterHook"_s, u"batterySubscriptions"_s};
        const QList<LaunchStep> steps = media->launchSteps();
        for (const QString &name : order) {
            const auto step =
                std::find_if(steps.begin(), steps.end(), [&](const LaunchStep &s) { return s.name == name; });
            ASSERT_NE(step, steps.end()) << name.toStdString();
            ASSERT_TRUE(step->run) << name.toStdString() << " is still a hook point";
            step->run();
        }
    }

    QStringList titles() const
    {
        QStringList list;
        for (const ActivityItem &card : posted)
            list.append(card.title);
        return list;
    }

    // Fields are constructed in this order: defaults needs a path from dir, and context takes the
    // scheduler, defaults and notifications declared above it.
    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    NotificationCenter notifications;
    AppContext context {scheduler, defaults, notifications};
    std::unique_ptr<CardsFeature> cards;
    std::unique_ptr<MediaFeature> media;
    QList<ActivityItem> posted;
    QList<bool> held;
    ObserverToken recording;
};

// Items under a ScrollView are not QObject children of the window's content
// item: walk the visual tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Depth first, with root itself a candidate; if several items share a name, the first one met
    // is returned.
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

struct BatteryOnBusFixture : ::testing::Test
{
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the body never meets a null
        // rig.
        if (const QString missing = MockSystemBus::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(bus.start());
        ASSERT_TRUE(bus.startTemplate(u"upower"_s, kUPower, uR"({"OnBattery": true})"_s));
        // 16% and discharging (state 2), one point above the first alert. The 3000 seconds to
        // empty come back as 3000 / 60 = 50 minutes in the first expectation below.
        ASSERT_TRUE(bus.call(kUPower, kUPowerPath, kMock, u"SetupDisplayDevice"_s,
            {2u, 2u, 16.0, 8.0, 50.0, 10.0, qint64(3000), qint64(0), true, u""_s, 1u}));
        rig =
            std::make_unique<BatteryRig>(std::make_unique<PowerSourcesLinux>(bus.connection(), sysfs.path()));
        rig->launch();
    }

    // Sets display-device properties and waits until the model has read them.
    void reading(double percent, uint state)
    {
        ASSERT_TRUE(bus.call(kUPower, kUPowerPath, kMock, u"SetDeviceProperties"_s,
            {QVariant::fromValue(QDBusObjectPath(kDisplayDevice)),
                QVariantMap {{u"Percentage"_s, percent}, {u"State"_s, state}}}));
        const BatteryModel &battery = rig->media->battery();
        // The values travel over D-Bus and reach the model later. Without this wait two readings
        // in a row could blur into one and a threshold crossing be missed. UPower's state 1 is
        // charging and 2 discharging.
        ASSERT_TRUE(waitUntil([&] {
            return battery.info() && battery.info()->percent == qint64(percent)
                && battery.info()->charging == (state == 1);
        }));
    }

    // Destruction runs upwards from rig, so the power source goes while the bus whose connection
    // it was given still exists.
    QTemporaryDir sysfs;
    MockSystemBus bus;
    std::unique_ptr<BatteryRig> rig;
};

TEST_F(BatteryOnBusFixture, DischargeGivesTheLowAndCriticalCardsOnceAndChargingReArmsThem)
{
    EXPECT_EQ(rig->media->battery().info(), (BatteryInfo {16, false, 50, false}));
    // From 16, the reading of 15 gives the first card and 5 the second; 4 is lower still but adds
    // none, because the critical card has already been given.
    reading(15, 2);
    reading(5, 2);
    reading(4, 2);
    EXPECT_EQ(rig->titles(), (QStringList {u"Battery at 15%"_s, u"Battery at 5%"_s}));
    EXPECT_TRUE(rig->posted.last().persistent);

    // One charging reading re-arms the alerts and posts nothing itself, so the return to 15% makes
    // the third card.
    reading(6, 1);
    reading(15, 2);
    EXPECT_EQ(rig->titles().size(), 3);
    EXPECT_EQ(rig->titles().last(), u"Battery at 15%"_s);
}

TEST_F(BatteryOnBusFixture, SilentModeHoldsTheCardsAndSwitchedOffAlertsPostNone)
{
    rig->cards->settings().setMode(TriageMode::silent);
    reading(15, 2);
    ASSERT_EQ(rig->posted.size(), 1);
    // Silent mode does not stop the card from being posted; it shows in the card's hold policy.
    EXPECT_EQ(rig->posted[0].holdPolicy, HoldPolicy::lowPriority);

    rig->cards->settings().setBatteryAlerts(false);
    reading(5, 2);
    EXPECT_EQ(rig->posted.size(), 1);
}

TEST(BatteryFeatureTest, PreviewCardsFollowTheirKindWhateverTheAlertSetting)
{
    BatteryRig rig(std::make_unique<FakePowerSources>());
    rig.launch();
    rig.cards->settings().setBatteryAlerts(false);
    rig.notifications.post(u"BrevanePreviewBatteryCard"_s, {{u"kind"_s, u"hot"_s}});
    // A kind that is not a string, or no kind at all, falls back to the low battery card.
    rig.notifications.post(u"BrevanePreviewBatteryCard"_s, {{u"kind"_s, 7}});
    rig.notifications.post(u"BrevanePreviewBatteryCard"_s);
    EXPECT_EQ(
        rig.titles(), (QStringList {u"Battery running hot"_s, u"Battery at 15%"_s, u"Battery at 15%"_s}));
}

TEST(BatteryFeatureTest, TemperatureAlertReadsTheDetailOnEveryPowerChange)
{
    auto owned = std::make_unique<FakePowerSources>();
    // Taken before ownership moves into the rig, so the test can still steer the fake; valid as
    // long as the rig lives.
    FakePowerSources &sources = *owned;
    sources.info = BatteryInfo {50, false, std::nullopt, false};
    BatteryDetail hot;
    hot.temperatureC = 46.0;
    sources.detail = hot;
    BatteryRig rig(std::move(owned));
    rig.launch();
    EXPECT_TRUE(rig.posted.isEmpty()) << "the alert is off by default";

    // With the alert off, a power change must not cost a detail read.
    const int reads = sources.detailReads;
    sources.powerChanged();
    EXPECT_EQ(sources.detailReads, reads);

    sources.detail->temperatureC = 46.5;
    // No power change follows the setting, so switching the alert on must itself check the
    // temperature: 46.5 is over 45.
    rig.cards->settings().setBatteryTempAlert(45);
    EXPECT_EQ(rig.titles(), QStringList {u"Battery running hot"_s});
    // 41 is four degrees under the limit of 45, enough to re-arm. The next reading of exactly 45
    // posts again, so the limit itself counts as hot.
    sources.detail->temperatureC = 41.0;
    sources.powerChanged();
    sources.detail->temperatureC = 45.0;
    sources.powerChanged();
    EXPECT_EQ(rig.titles().size(), 2) << "cooled by three degrees re-arms the alert";
}

TEST(BatteryFeatureTest, HealthNoticeIsRememberedInTheDefaults)
{
    auto owned = std::make_unique<FakePowerSources>();
    BatteryDetail worn;
    worn.healthPercent = 79;
    owned->detail = worn;
    BatteryRig rig(std::move(owned));
    rig.launch();
    EXPECT_EQ(rig.titles(), QStringList {u"Battery health at 79%"_s});
    EXPECT_TRUE(rig.defaults.boolValue(u"healthNoticeShown"_s));
}

TEST(BatteryWindowTest, OpensOnceRefreshesWhileOpenAndStopsWhenClosed)
{
    auto owned = std::make_unique<FakePowerSources>();
    FakePowerSources &sources = *owned;
    sources.info = BatteryInfo {10, false, 74, false};
    BatteryRig rig(std::move(owned));
    rig.launch();

    // Counted after launch, so that reads made by the launch steps do not enter the sums below.
    const int reads = sources.detailReads;
    rig.notifications.post(u"BrevaneOpenBattery"_s);
    BatteryWindowController &controller = rig.media->batteryWindow();
    QQuickWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), u"Battery"_s);
    EXPECT_EQ(window->size(), QSize(400, 620));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(sources.detailReads, reads + 1);
    EXPECT_TRUE(rig.media->energy().measuring());

    // Each advance is one refresh period: one read on opening plus two refreshes makes reads + 3.
    rig.scheduler.advance(BatteryWindowController::kRefreshSeconds);
    rig.scheduler.advance(BatteryWindowController::kRefreshSeconds);
    EXPECT_EQ(sources.detailReads, reads + 3);

    rig.notifications.post(u"BrevaneOpenBattery"_s);
    EXPECT_EQ(controller.window(), window) << "one window, reused";

    // Closing ends the refresh but keeps the window object, which the next open notification shows
    // again.
    window->close();
    EXPECT_FALSE(controller.refreshing());
    const int closedReads = sources.detailReads;
    rig.scheduler.advance(60);
    EXPECT_EQ(sources.detailReads, closedReads) << "nothing is read while the window is closed";

    rig.notifications.post(u"BrevaneOpenBattery"_s);
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(controller.refreshing());

    // A missing item yields a marker text, so the failure names the problem instead of crashing on
    // a null pointer.
    const auto text = [&](const char *name) {
        QQuickItem *item = findItem(window->contentItem(), QString::fromLatin1(name));
        return item ? item->property("text").toString() : u"<missing>"_s;
    };
    EXPECT_EQ(text("batteryPercent"), u"10"_s);
    EXPECT_EQ(text("batteryRemainingCaption"), u"REMAINING"_s);
    // 74 minutes is one hour and 14 minutes.
    EXPECT_EQ(text("batteryRemainingValue"), u"1h 14m"_s);
    EXPECT_EQ(text("energyMessage"), u"Measuring…"_s);
    QQuickItem *health = findItem(window->contentItem(), u"batteryHealth"_s);
    ASSERT_NE(health, nullptr);
    // The fake was given no detail, so the health section exists in the tree but stays hidden.
    EXPECT_FALSE(health->isVisible());
    window->close();
    // Lets work queued on the main queue finish while the rig and its window still exist.
    drainMainQueue();
}

} // namespace
} // namespace brevane
