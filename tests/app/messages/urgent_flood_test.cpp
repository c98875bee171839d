#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/text_cards.h"
#include "core/cards/rate_limiter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "platform/notifications/notification_records.h"
#include "platform/paths/paths.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/temp_home.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A stranger in a chat app floods the desktop's notification stream with urgent messages while the
// user triages: the real session-bus monitor, the mirror, the card rules and the card model.
TEST(UrgentFloodTest, TenThousandNotifyCallsFromABusPeerShowSixCardsHoldTheRestAndNeverSwampTheMainThread)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the harness's private session bus";
    constexpr int kCalls = 10000;

    TempHome home;
    ManualScheduler scheduler;
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ActivityModel model {scheduler};
    model.triageMode = [&] { return settings.mode(); };
    settings.setMode(TriageMode::triage);
    RateLimiter otpLimiter {6, 60.0, [&] { return scheduler.elapsed(); }};
    RateLimiter urgentLimiter {6, 60.0, [&] { return scheduler.elapsed(); }};
    RecordingClipboard clipboard;
    TextCards cards {model, settings, otpLimiter, urgentLimiter, clipboard};
    int shown = 0;
    int held = 0;
    std::vector<ObserverToken> observers;
    observers.push_back(
        model.recorded.add([&](const ActivityItem &, bool wasHeld) { ++(wasHeld ? held : shown); }));

    int surfaced = 0;
    int mostWaiting = 0;
    std::unique_ptr<NotificationRecords> records = makeSessionBusNotificationRecords();
    NotificationMirrorWatcher mirror(
        {},
        [&](const MirroredNotification &notification, const NotificationMirrorPolicy::Decision &decision) {
            ++surfaced;
            // Blocks waiting for the main thread besides this one: one per notification would be thousands.
            mostWaiting = std::max(mostWaiting, MainQueue::pendingCountForTesting());
            cards.mirrorSurfaced(notification, decision, {"Slack", std::nullopt}, {});
        },
        [](const MirrorStatus &) {}, nullptr, records.get(), scheduler,
        std::make_unique<SerialQueue>("com.brevane.notificationmirror"),
        Paths::notificationDatabaseDirectory());
    mirror.start();

    // How long the main thread goes without coming back to its event loop: told, not asserted, as it
    // depends on the machine's load (the assertion is on the blocks waiting, above).
    QElapsedTimer sinceTick;
    qint64 longestTurnMs = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(
        &ticker, &QTimer::timeout, [&] { longestTurnMs = std::max(longestTurnMs, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    std::atomic<bool> sent {false};
    std::thread peer([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "flooding peer");
        for (int i = 0; i < kCalls; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
            call.setAutoStartService(false);
            call << "Slack" << uint(0) << ""
                 << "Stranger"
                 << "urgent, call me please" << QStringList() << QVariantMap {{"desktop-entry", "slack"}}
                 << -1;
            bus.send(call);
        }
        // Sends are queued; closing the connection at once can drop the last of them. The bus
        // answers in order, so once it has answered this, it has passed every Notify on.
        const QDBusMessage flushed = bus.call(
            QDBusMessage::createMethodCall(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"),
            QDBus::Block, 120000);
        QDBusConnection::disconnectFromBus("flooding peer");
        sent = flushed.type() == QDBusMessage::ReplyMessage;
    });
    const bool all = waitUntil([&] { return surfaced == kCalls; }, 120000);
    peer.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(all) << surfaced << " of " << kCalls << " surfaced";
    drainMainQueue();
    ticker.stop();
    RecordProperty("longestMainThreadTurnMs", QString::number(longestTurnMs).toStdString());
    std::cerr << "longest main-thread turn during the flood: " << longestTurnMs << " ms\n";

    EXPECT_EQ(shown, 6);
    EXPECT_EQ(held, kCalls - 6);
    EXPECT_EQ(model.heldCount(), kCalls - 6);
    EXPECT_EQ(model.queuedCount(), 5) << "six sticky cards: one current, five waiting";
    EXPECT_LE(mostWaiting, 3);
    mirror.stop();
}

} // namespace
} // namespace brevane
