#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/text_cards.h"
#include "core/cards/rate_limiter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "platform/notifications/notification_records.h"
#include "platform/paths/paths.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/tiny_notification_server.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A chat app replaces a conversation's notification with its newest message (notify-send -r, as
// the apps do through the notification server): the desktop's stream as the mirror follows it (the
// session-bus monitor), the mirror rules, the cards and the card model.
TEST(ReplacedNotificationTest, AReplacementWithNewTextIsThatMessageAndTheSameTextAgainIsNot)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the harness's private session bus";
    const QString notifySend = QStandardPaths::findExecutable("notify-send");
    ASSERT_FALSE(notifySend.isEmpty()) << "libnotify-bin is in ./dev's packages";
    const SessionBusLock serverLock(kNotificationServerLock);
    ASSERT_TRUE(serverLock.acquired());
    TinyNotificationServer server(QDBusConnection::sessionBus());
    ASSERT_TRUE(server.start());

    TempHome home;
    ManualScheduler scheduler;
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ActivityModel model {scheduler};
    RateLimiter otpLimiter {6, 60.0, [&] { return scheduler.elapsed(); }};
    RateLimiter urgentLimiter {6, 60.0, [&] { return scheduler.elapsed(); }};
    RecordingClipboard clipboard;
    TextCards cards {model, settings, otpLimiter, urgentLimiter, clipboard};
    // What the history records: every card posted.
    QStringList recorded;
    std::vector<ObserverToken> observers;
    observers.push_back(model.recorded.add(
        [&](const ActivityItem &card, bool) { recorded.append(card.message.value_or(QString())); }));

    std::unique_ptr<NotificationRecords> records = makeSessionBusNotificationRecords();
    NotificationMirrorWatcher mirror(
        {"Mia Stone"},
        [&](const MirroredNotification &notification, const NotificationMirrorPolicy::Decision &decision) {
            cards.mirrorSurfaced(notification, decision, {"Signal", std::nullopt}, {});
        },
        [](const MirrorStatus &) {}, nullptr, records.get(), scheduler,
        std::make_unique<SerialQueue>("com.brevane.notificationmirror"),
        Paths::notificationDatabaseDirectory());
    mirror.start();

    // What notify-send printed; none when it failed.
    const auto send = [&](const QStringList &arguments) -> std::optional<QString> {
        QProcess process;
        process.start(notifySend,
            QStringList {"-a", "Signal", "--hint=string:desktop-entry:signal-desktop"} + arguments);
        // The server answers from this thread's event loop.
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000)
            || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString id = send({"-p", "Mia Stone", "first: see you at 8"}).value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return recorded.size() == 1; }, 60000));
    ASSERT_TRUE(send({"-r", id, "Mia Stone", "second: actually, URGENT call me now"}));
    ASSERT_TRUE(waitUntil([&] { return recorded.size() == 2; }, 60000)) << recorded.join(" | ").toStdString();
    EXPECT_EQ(recorded[1], "second: actually, URGENT call me now");
    ASSERT_TRUE(model.current().has_value());
    EXPECT_EQ(model.current()->message, "second: actually, URGENT call me now") << "the screen shows it";

    // The same text replaced again (a re-post) is not news; the next notification after it shows
    // that the stream has passed it.
    ASSERT_TRUE(send({"-r", id, "Mia Stone", "second: actually, URGENT call me now"}));
    ASSERT_TRUE(send({"Mia Stone", "third, in a notification of its own"}));
    ASSERT_TRUE(waitUntil([&] { return recorded.size() >= 3; }, 60000));
    drainMainQueue();
    EXPECT_EQ(recorded,
        (QStringList {"first: see you at 8", "second: actually, URGENT call me now",
            "third, in a notification of its own"}));
    mirror.stop();
}

} // namespace
} // namespace brevane
