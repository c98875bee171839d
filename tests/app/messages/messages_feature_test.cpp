/*
 * Runs MessagesFeature through its named launch steps, with faked secrets, file events and time,
 * so that a test can act before and after the engines start. One case follows a text from the chat
 * database to the current card while the VIP list changes; another follows the notification mirror
 * as its setting is switched. A separate test checks how appIdentity turns an app id into a name
 * and, if the entry can start something, a desktop entry.
 */
#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/messages/app_identity.h"
#include "app/messages/message_watcher.h"
#include "app/messages/messages_feature.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/vip_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_file_events.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brevane {
namespace {

class MessagesFeatureTest : public ::testing::Test
{
protected:
    MessagesFeatureTest()
    {
        // The cards feature keeps its history key in the keychain.
        context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        // The fakes go into the context before the two features are built from it. The raw pointer
        // lets the tests fire events after ownership has moved to the context, which lives as long
        // as the fixture.
        auto events = std::make_shared<FakeFileEvents>();
        files = events.get();
        context.fileEvents = std::move(events);
        cards = std::make_unique<CardsFeature>(context);
        feature = std::make_unique<MessagesFeature>(context, *cards);
    }
    // Runs the step of that name if it has something to run. An unknown name passes silently, so a
    // misspelled step shows up only in the expectations that follow.
    void run(const QString &step)
    {
        for (const LaunchStep &each : feature->launchSteps())
            if (each.name == step && each.run)
                each.run();
    }

    // The order of declaration matters: the defaults file lies in the temporary home, the context
    // is built from the three members above it, and the messages feature uses the cards feature,
    // so it is declared after it and destroyed before it.
    TempHome home;
    ManualScheduler scheduler;
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    AppContext context {scheduler, defaults, notifications};
    FakeFileEvents *files = nullptr;
    std::unique_ptr<CardsFeature> cards;
    std::unique_ptr<MessagesFeature> feature;
};

TEST_F(MessagesFeatureTest, TheWatcherStartsWithTheEnginesAndFollowsTheVIPFile)
{
    run("registerObservers");
    feature->vipStore().add("Mia Stone", "+15550100", std::nullopt);
    EXPECT_EQ(feature->messageWatcher(), nullptr) << "nothing is built before the engines start";

    ChatDatabase db(Paths::messagesDatabase());
    const qint64 mia = db.addHandle("+15550100");
    const qint64 tom = db.addHandle("+15550111");
    db.addMessage(1, "before", mia);
    run("startEngines");
    ASSERT_NE(feature->messageWatcher(), nullptr);
    EXPECT_EQ(feature->messageWatcher()->vipEntries(), (QList<VIPEntry> {{"Mia Stone", "+15550100", false}}));

    feature->vipStore().add("Tom Hale", "+15550111", std::nullopt);
    // The pointer is fetched again because a changed VIP list replaces the watcher, and one kept
    // from before the add() would point to a destroyed object.
    MessageWatcher *watcher = feature->messageWatcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->vipEntries().size(), 2);
    // Three paths are one watcher's set: the folder, the database and its -wal file.
    EXPECT_EQ(files->watchedPaths().size(), 3) << "the old watcher's watches are gone";

    db.addMessage(2, "hi from Tom", tom);
    files->fire(Paths::messagesDatabase());
    // The first wait lets the event be handled before the clock moves by the half second of a
    // burst. The second lets the poll finish, and draining the main queue then brings its result
    // to the cards.
    watcher->waitForPolls();
    settle(scheduler, 0.5);
    watcher->waitForPolls();
    drainMainQueue();
    ASSERT_TRUE(cards->model().current());
    EXPECT_EQ(cards->model().current()->title, "Tom Hale");
    EXPECT_EQ(cards->model().current()->message, "hi from Tom");
}

TEST_F(MessagesFeatureTest, TheMirrorFollowsItsSettingOnceTheEnginesRun)
{
    SettingsModel &settings = cards->settings();
    run("settingsSubscriptions");
    run("registerObservers");
    settings.setMirrorNotifications(false);
    // A VIP change before the engines run must not build a mirror as a side effect.
    feature->vipChanged();
    EXPECT_EQ(settings.mirrorStatus(), "Off.");
    settings.setMirrorNotifications(true);
    EXPECT_EQ(settings.mirrorStatus(), "") << "the engines have not started";
    EXPECT_EQ(feature->notificationMirror(), nullptr);

    run("startEngines");
    NotificationMirrorWatcher *mirror = feature->notificationMirror();
    ASSERT_NE(mirror, nullptr);
    // The pointer comparison tells the two kinds of change apart: new VIP names go to the running
    // mirror, while the setting takes it down and builds a new one.
    feature->vipChanged();
    EXPECT_EQ(feature->notificationMirror(), mirror) << "retargeted, not rebuilt";
    settings.setMirrorNotifications(false);
    EXPECT_EQ(feature->notificationMirror(), nullptr);
    EXPECT_EQ(settings.mirrorStatus(), "Off.");
    settings.setMirrorNotifications(true);
    ASSERT_NE(feature->notificationMirror(), nullptr);
    // The queues take turns here: the main queue is drained first, then the scan is waited for,
    // and its status arrives through the main queue. The temporary home holds no notification
    // database, so the scan ends in the message about access.
    drainMainQueue();
    feature->notificationMirror()->waitForScans();
    drainMainQueue();
    EXPECT_EQ(settings.mirrorStatus(),
        "Can't read the notification database. Brevane needs read access to it, the same access it uses for "
        "Messages.");
}

TEST(AppIdentityTest, NamesAppsByTheirDesktopEntry)
{
    TempHome home;
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(applications);
    QFile entry(applications + "/signal-desktop.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The action group comes first and has a Name of its own, so a reader that took the first Name
    // in the file would answer "New window" instead of "Signal".
    entry.write("[Desktop Action New]\nName=New window\n[Desktop Entry]\nType=Application\nName=Signal\n"
                "Exec=true %U\n");
    entry.close();
    // A well-formed entry outside the applications folder. An id with "../" in it must come back
    // unchanged as the name, not lead to an entry elsewhere.
    QFile outside(home.path() + "/evil.desktop");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[Desktop Entry]\nName=Not this\n");
    outside.close();

    EXPECT_EQ(appIdentity("signal-desktop").name, "Signal");
    // The id differs from the file name in case, and the entry is found all the same.
    EXPECT_EQ(appIdentity("Signal-Desktop").name, "Signal");
    EXPECT_EQ(appIdentity("com.unknown.app").name, "com.unknown.app");
    EXPECT_EQ(appIdentity("../../evil").name, "../../evil");
    // An entry that starts a program is what the card's open button starts; one that starts
    // nothing gives the name alone.
    EXPECT_EQ(appIdentity("signal-desktop").desktopEntry, "signal-desktop");
    QFile inert(applications + "/viewer.desktop");
    ASSERT_TRUE(inert.open(QIODevice::WriteOnly));
    inert.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=./viewer\n");
    inert.close();
    EXPECT_EQ(appIdentity("viewer").name, "Viewer");
    EXPECT_EQ(appIdentity("viewer").desktopEntry, std::nullopt);
    EXPECT_EQ(appIdentity("com.unknown.app").desktopEntry, std::nullopt);
}

} // namespace
} // namespace brevane
