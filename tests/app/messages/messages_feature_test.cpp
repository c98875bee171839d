#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/messages/message_watcher.h"
#include "app/messages/messages_feature.h"
#include "app/messages/vip_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_file_events.h"
#include "tests/fakes/fake_messages_scripting.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

class MessagesFeatureTest : public ::testing::Test
{
protected:
    MessagesFeatureTest()
    {
        context.messages = std::make_shared<FakeMessagesScripting>();
        auto events = std::make_shared<FakeFileEvents>();
        files = events.get();
        context.fileEvents = std::move(events);
        cards = std::make_unique<CardsFeature>(context);
        feature = std::make_unique<MessagesFeature>(context, *cards);
    }
    void run(const QString &step)
    {
        for (const LaunchStep &each : feature->launchSteps())
            if (each.name == step && each.run)
                each.run();
    }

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
    MessageWatcher *watcher = feature->messageWatcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->vipEntries().size(), 2);
    EXPECT_EQ(files->watchedPaths().size(), 3) << "the old watcher's watches are gone";

    db.addMessage(2, "hi from Tom", tom);
    files->fire(Paths::messagesDatabase());
    watcher->waitForPolls();
    settle(scheduler, 0.5);
    watcher->waitForPolls();
    drainMainQueue();
    ASSERT_TRUE(cards->model().current());
    EXPECT_EQ(cards->model().current()->title, "Tom Hale");
    EXPECT_EQ(cards->model().current()->message, "hi from Tom");
}

} // namespace
} // namespace brevane
