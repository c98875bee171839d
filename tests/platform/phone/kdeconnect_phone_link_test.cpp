#include "platform/phone/kdeconnect_phone_link.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/kdeconnect_standin.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/thread_names.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Text = KdeConnectStandIn::Text;

// Waits (up to a minute) for what another thread does, without running the main thread's loop.
bool waitUntilOffTheLoop(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(60'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// The client on one connection of the test's private session bus, the
// stand-in daemon on another; what the client reports is recorded.
class KdeConnectPhoneLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus->isConnected())
            GTEST_SKIP() << "no session bus (run under tests/harness/with_services.sh)";
        lock.emplace(kKdeConnectLock);
        ASSERT_TRUE(lock->acquired());
    }

    void startLink()
    {
        link = std::make_unique<KdeConnectPhoneLink>(*client);
        link->setHandlers({
            .changed = [this] { ++changes; },
            .connected =
                [this](const QString &id, const QList<PhoneMessage> &held) {
                    connectedDevices.append(id);
                    history.append(held);
                },
            .message =
                [this](const QString &, const PhoneMessage &message) {
                    messages.append(message);
                    if (onMessage)
                        onMessage();
                },
            .notification = [this](const PhoneNotification &posted) { notifications.append(posted); },
            .notificationRemoved = [this](const QString &device,
                                       const QString &id) { removed.append(device + "/" + id); },
        });
        link->start();
    }

    [[nodiscard]] bool phoneListed() const
    {
        return link->devices().size() == 1 && link->devices().constFirst().id == KdeConnectStandIn::kDeviceID;
    }

    std::optional<SessionBusLock> lock;
    BusConnection bus {QDBusConnection::SessionBus, QStringLiteral("standin-daemon")};
    BusConnection client {QDBusConnection::SessionBus, QStringLiteral("standin-client")};
    std::unique_ptr<KdeConnectPhoneLink> link;
    int changes = 0;
    QStringList connectedDevices;
    QList<PhoneMessage> history;
    QList<PhoneMessage> messages;
    std::function<void()> onMessage;
    QList<PhoneNotification> notifications;
    QStringList removed;
};

TEST_F(KdeConnectPhoneLinkTest, APairedPhoneRelaysTextsAndTakesReplies)
{
    for (const bool smsOnChild : {false, true}) {
        SCOPED_TRACE(smsOnChild ? "SMS on the device's /sms child" : "SMS on the device's own path");
        changes = 0;
        connectedDevices.clear();
        history.clear();
        messages.clear();
        KdeConnectStandIn daemon(*bus, smsOnChild);
        daemon.hold({Text {.body = "see you at 8",
                         .addresses = {"+1 555-010-0100"},
                         .date = 1'700'000'000'000,
                         .type = 2,
                         .threadID = 4},
            Text {.event = 3,
                .body = "who's in?",
                .addresses = {"+15550200200", "+15550300300"},
                .date = 1'700'000'100'000,
                .type = 1,
                .read = true,
                .threadID = 9,
                .uID = 77}});
        ASSERT_TRUE(daemon.start());
        startLink();
        ASSERT_TRUE(waitUntil([&] { return !connectedDevices.isEmpty(); }));
        EXPECT_TRUE(link->daemonPresent());
        ASSERT_TRUE(phoneListed());
        EXPECT_EQ(link->devices().constFirst(),
            (PhoneDevice {.id = "standin1", .name = "Pixel 7", .texts = true, .notifications = true}));
        ASSERT_EQ(history.size(), 2);
        EXPECT_EQ(history[0],
            (PhoneMessage {.event = 1,
                .body = "see you at 8",
                .addresses = {"+1 555-010-0100"},
                .date = 1'700'000'000'000,
                .type = 2,
                .read = false,
                .threadID = 4,
                .uID = 0,
                .subID = -1}));
        EXPECT_TRUE(history[1].isGroup());
        EXPECT_EQ(history[1].sender(), "+15550200200");
        EXPECT_EQ(history[1].uID, 77);

        daemon.emitText(Text {
            .body = "landed", .addresses = {"(555) 010-0100"}, .date = 1'700'000'200'000, .threadID = 4});
        daemon.emitText(
            Text {.body = "new thread", .addresses = {"72000"}, .date = 1'700'000'300'000, .threadID = 12},
            true);
        ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
        EXPECT_EQ(messages[0].body, "landed");
        EXPECT_EQ(messages[0].addresses, QStringList {"(555) 010-0100"});
        EXPECT_EQ(messages[1].threadID, 12);

        std::optional<std::optional<PhoneSendError>> replied;
        std::optional<std::optional<PhoneSendError>> sent;
        link->replyToConversation("standin1", 4, "on my way", [&](const auto &error) { replied = error; });
        link->sendWithoutConversation(
            "standin1", "+1 555-010-0100", "hi", [&](const auto &error) { sent = error; });
        ASSERT_TRUE(waitUntil([&] { return replied && sent; }));
        EXPECT_EQ(*replied, std::nullopt);
        EXPECT_EQ(*sent, std::nullopt);
        ASSERT_EQ(daemon.replies().size(), 2);
        EXPECT_EQ(daemon.replies()[0].signature, "xsav");
        EXPECT_EQ(daemon.replies()[0].threadID, 4);
        EXPECT_EQ(daemon.replies()[0].text, "on my way");
        EXPECT_EQ(daemon.replies()[1].signature, "avsav");
        EXPECT_EQ(daemon.replies()[1].addresses, QStringList {"+1 555-010-0100"});
        EXPECT_EQ(daemon.replies()[1].text, "hi");
        link.reset();
    }
}

// A phone's batch of texts arrives all at once; the main thread hands it on a slice at a time, with
// its loop running between slices, and in the phone's order.
TEST_F(KdeConnectPhoneLinkTest, ABatchOfTextsIsHandedOnASliceAtATime)
{
    KdeConnectStandIn daemon(*bus);
    ASSERT_TRUE(daemon.start());
    startLink();
    ASSERT_TRUE(waitUntil([&] { return !connectedDevices.isEmpty(); }));

    // A turn of the main thread's loop is counted by a call that posts itself again each time it runs.
    int turn = 0;
    bool counting = true;
    std::function<void()> count = [&] {
        ++turn;
        if (counting)
            QMetaObject::invokeMethod(link.get(), count, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(link.get(), count, Qt::QueuedConnection);
    constexpr int kBatch = 300;
    QList<int> turns;
    onMessage = [&] {
        // The whole batch is waiting before the first text is handed on, as when the main thread was
        // busy while it came.
        if (turns.isEmpty())
            (void)waitUntilOffTheLoop([&] { return link->waitingTextsForTesting() == kBatch - 1; });
        turns.append(turn);
        // Each text costs a millisecond of the main thread, as a slow rule would.
        QElapsedTimer cost;
        cost.start();
        while (cost.elapsed() < 1) { }
    };
    for (int i = 0; i < kBatch; ++i)
        daemon.emitText(Text {.body = QString::number(i),
            .addresses = {"+1 555-010-0100"},
            .date = 1'700'000'000'000 + i,
            .threadID = 4});
    ASSERT_TRUE(waitUntil([&] { return messages.size() == kBatch; }, 60'000)) << messages.size();
    counting = false;
    for (int i = 0; i < kBatch; ++i)
        EXPECT_EQ(messages[i].body, QString::number(i));
    QMap<int, int> textsInTurn;
    for (const int each : std::as_const(turns))
        ++textsInTurn[each];
    const int most = *std::max_element(textsInTurn.cbegin(), textsInTurn.cend());
    EXPECT_LE(most, KdeConnectPhoneLink::kSliceMs + 2) << textsInTurn.size() << " turns";
    onMessage = nullptr;
}

// The application's link meets the daemon over a connection of its own, so that a phone's flood never
// queues in front of the calls to the application's own services on its session bus connection.
TEST_F(KdeConnectPhoneLinkTest, TheApplicationsLinkHasABusConnectionOfItsOwn)
{
    KdeConnectStandIn daemon(*bus);
    daemon.hold(
        {Text {.body = "hi", .addresses = {"+1 555-010-0100"}, .date = 1'700'000'000'000, .threadID = 4}});
    ASSERT_TRUE(daemon.start());
    std::unique_ptr<PhoneLink> own = makeKdeConnectPhoneLink();
    QList<PhoneMessage> held;
    own->setHandlers({.connected = [&](const QString &, const QList<PhoneMessage> &texts) { held = texts; }});
    own->start();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    const QString shared = QDBusConnection::sessionBus().baseService();
    ASSERT_FALSE(shared.isEmpty());
    EXPECT_TRUE(daemon.callsFrom(shared).isEmpty());
    // Other programs on the session bus (another test's application) may look at the daemon too:
    // what counts is that the link's calls came from its own connection and none from the others.
    const QString ownName =
        QDBusConnection(QString::fromLatin1(KdeConnectPhoneLink::kOwnConnection)).baseService();
    ASSERT_FALSE(ownName.isEmpty());
    const QStringList callers = daemon.calls().keys();
    EXPECT_TRUE(callers.contains(ownName)) << callers.join(", ").toStdString();
    EXPECT_TRUE(std::none_of(callers.cbegin(), callers.cend(), [&](const QString &caller) {
        return caller == shared || caller == (*bus).baseService() || caller == (*client).baseService();
    })) << callers.join(", ").toStdString();
    own.reset();
    EXPECT_FALSE(QDBusConnection(QString::fromLatin1(KdeConnectPhoneLink::kOwnConnection)).isConnected())
        << "closed with the link";
}

TEST_F(KdeConnectPhoneLinkTest, FollowsTheDaemonAndThePhoneComingAndGoing)
{
    KdeConnectStandIn daemon(*bus);
    startLink();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; })) << "the first look says there is no daemon";
    EXPECT_FALSE(link->daemonPresent());
    EXPECT_TRUE(link->devices().isEmpty());
    const QString listener = QStringLiteral("com.brevane.pho");
    EXPECT_EQ(threadsNamed(listener), 0) << "no phone to follow, no thread to hear its texts on";
    std::optional<std::optional<PhoneSendError>> answer;
    link->replyToConversation("standin1", 4, "x", [&](const auto &error) { answer = error; });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->kind, PhoneSendError::Kind::noPhone);

    daemon.hold({Text {.body = "old", .addresses = {"+15550100100"}, .date = 1, .threadID = 1}});
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 1; }))
        << "the daemon started after the client";
    EXPECT_TRUE(phoneListed());
    // The thread names itself once running.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed(listener) == 1; }));

    daemon.setReachable(false);
    ASSERT_TRUE(waitUntil([&] { return link->devices().isEmpty(); }));
    EXPECT_TRUE(link->daemonPresent());
    daemon.setReachable(true);
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 2; }))
        << "a phone that comes back is taken as connecting anew";
    EXPECT_EQ(history.size(), 1) << "the daemon held nothing after the phone came back";

    daemon.setPaired(false);
    ASSERT_TRUE(waitUntil([&] { return link->devices().isEmpty(); }));
    daemon.setPaired(true);
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 3; }));

    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return !link->daemonPresent(); }));
    EXPECT_TRUE(link->devices().isEmpty());
}

TEST_F(KdeConnectPhoneLinkTest, RelaysPhoneNotificationsAndPollsNothingAtRest)
{
    KdeConnectStandIn daemon(*bus);
    ASSERT_TRUE(daemon.start());
    startLink();
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 1; }));
    daemon.postNotification("0|com.whatsapp|1", {{"appName", "WhatsApp"}}); // not a number the daemon gives
    daemon.postNotification("12",
        {{"appName", "WhatsApp"}, {"title", "Mia Stone"}, {"text", "boarding now"},
            {"ticker", "Mia Stone: boarding now"}, {"silent", false}, {"dismissable", true},
            {"hasIcon", false}, {"iconPath", ""}, {"internalId", "0|com.whatsapp|42|null|10113"},
            {"replyId", "r1"}});
    daemon.postNotification(
        "13", {{"appName", "Signal"}, {"title", ""}, {"text", ""}, {"ticker", "Tom: hey"}, {"silent", true}});
    ASSERT_TRUE(waitUntil([&] { return notifications.size() == 2; }));
    EXPECT_EQ(notifications[0],
        (PhoneNotification {.deviceID = "standin1",
            .id = "12",
            .appName = "WhatsApp",
            .title = "Mia Stone",
            .text = "boarding now",
            .silent = false}));
    EXPECT_EQ(notifications[1].text, "Tom: hey") << "the ticker stands in for an empty title and text";
    EXPECT_TRUE(notifications[1].silent);

    // A chat app updates its notification with the newest message: the daemon fills the object anew
    // and says `ready` on it. The phone then takes it back.
    daemon.postNotification("12", {{"appName", "WhatsApp"}, {"title", "Mia Stone"}, {"text", "at the gate"}});
    ASSERT_TRUE(waitUntil([&] { return notifications.size() == 3; }));
    EXPECT_EQ(notifications[2].id, "12");
    EXPECT_EQ(notifications[2].text, "at the gate");
    daemon.removeNotification("12");
    ASSERT_TRUE(waitUntil([&] { return !removed.isEmpty(); }));
    EXPECT_EQ(removed, QStringList {"standin1/12"});

    // At rest nothing is asked of the daemon: a few seconds of an idle event loop add no call.
    const QString me = client->baseService();
    const QMap<QString, int> before = daemon.callsFrom(me);
    EXPECT_EQ(before.value("devices"), 1) << "one look at the start";
    QElapsedTimer idle;
    idle.start();
    (void)waitUntil([] { return false; }, 3000);
    EXPECT_GE(idle.elapsed(), 3000);
    EXPECT_EQ(daemon.callsFrom(me), before);
}

// A daemon that keeps coming and going (or a peer that keeps taking its name) is followed every
// time, and told in the log only at first.
TEST_F(KdeConnectPhoneLinkTest, ADaemonComingAndGoingDoesNotFillTheLog)
{
    LogCapture log;
    KdeConnectStandIn daemon(*bus);
    startLink();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(daemon.start());
        // A minute: a busy machine may take its time to tell each change.
        ASSERT_TRUE(waitUntil([&] { return link->daemonPresent(); }, 60000));
        daemon.stop();
        ASSERT_TRUE(waitUntil([&] { return !link->daemonPresent(); }, 60000)) << "change " << i;
    }
    const qsizetype told = log.lines().filter("Brevane phone link: KDE Connect").size();
    EXPECT_LE(told, 17) << "60 changes";
    EXPECT_TRUE(log.contains(
        "Brevane phone link: KDE Connect keeps starting and ending; further changes are not logged"));
}

// A busy daemon that ends may still answer what it was asked before: its late list of devices
// does not bring it back.
TEST_F(KdeConnectPhoneLinkTest, ALateAnswerFromAGoneDaemonDoesNotBringItBack)
{
    KdeConnectStandIn daemon(*bus);
    startLink();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    daemon.holdDeviceLists();
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(waitUntil([&] { return link->daemonPresent(); }));
    ASSERT_TRUE(waitUntil([&] { return daemon.callsFrom(client->baseService()).value("devices") >= 1; }));
    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return !link->daemonPresent(); }));

    // The bus keeps the order of what one connection sends: a name taken after the answer is
    // heard after it.
    const QString ping = QStringLiteral("org.brevane.test.AfterTheAnswer");
    QDBusServiceWatcher watcher(ping, *client, QDBusServiceWatcher::WatchForRegistration);
    bool heard = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { heard = true; });
    // The watcher's rule leaves on the client's connection without waiting for the bus, which may
    // take the name from the other connection first: a call on the client's returns once the bus
    // has the rule.
    ASSERT_FALSE(client->interface()->isServiceRegistered(ping).value());
    daemon.answerDeviceLists();
    ASSERT_TRUE(bus->registerService(ping));
    ASSERT_TRUE(waitUntil([&] { return heard; }, 60000));
    EXPECT_FALSE(link->daemonPresent());
    EXPECT_TRUE(link->devices().isEmpty());
    bus->unregisterService(ping);
}

// A phone names itself: an id no phone uses (a megabyte of it) is not followed, and the log does
// not hold it.
TEST_F(KdeConnectPhoneLinkTest, APhoneWithAnOutsizedIdIsNotFollowed)
{
    LogCapture log;
    KdeConnectStandIn daemon(*bus);
    daemon.setDeviceID(QString(1 << 20, u'x'));
    ASSERT_TRUE(daemon.start());
    startLink();
    ASSERT_TRUE(waitUntil([&] {
        return log.contains("Brevane phone link: a device with a 1048576-character id is not followed");
    }));
    EXPECT_TRUE(link->daemonPresent());
    EXPECT_TRUE(link->devices().isEmpty());
    EXPECT_TRUE(connectedDevices.isEmpty());
    for (const QString &line : log.lines())
        EXPECT_LT(line.size(), 1000);
}

// After the phone reconnects the daemon holds no conversation and drops a reply to one: the link
// has the phone send the conversation first, and the reply then goes.
TEST_F(KdeConnectPhoneLinkTest, AConversationIsLoadedBeforeAReplyAfterAReconnect)
{
    KdeConnectStandIn daemon(*bus);
    daemon.hold(
        {Text {.body = "landed", .addresses = {"+15550100100"}, .date = 1'700'000'000'000, .threadID = 4}});
    ASSERT_TRUE(daemon.start());
    startLink();
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 1; }));
    daemon.setReachable(false);
    ASSERT_TRUE(waitUntil([&] { return link->devices().isEmpty(); }));
    daemon.setReachable(true);
    ASSERT_TRUE(waitUntil([&] { return connectedDevices.size() == 2; }));
    ASSERT_TRUE(history.size() == 1) << "the daemon holds nothing now";

    // What the daemon does with a reply it cannot place.
    std::optional<std::optional<PhoneSendError>> blind;
    link->replyToConversation("standin1", 4, "lost", [&](const auto &error) { blind = error; });
    ASSERT_TRUE(waitUntil([&] { return blind.has_value(); }));
    EXPECT_EQ(*blind, std::nullopt) << "the call succeeds";
    EXPECT_EQ(daemon.droppedReplies(), 1);
    EXPECT_TRUE(daemon.replies().isEmpty());

    std::optional<bool> loaded;
    link->loadConversation("standin1", 4, [&](bool held) { loaded = held; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(daemon.requested(), QList<qint64> {4});
    std::optional<std::optional<PhoneSendError>> replied;
    link->replyToConversation("standin1", 4, "on my way", [&](const auto &error) { replied = error; });
    ASSERT_TRUE(waitUntil([&] { return replied.has_value(); }));
    ASSERT_EQ(daemon.replies().size(), 1);
    EXPECT_EQ(daemon.replies()[0].text, "on my way");
    EXPECT_EQ(daemon.replies()[0].addresses, QStringList {"+15550100100"});

    // A thread the phone does not have never loads; a phone that is not there cannot be asked.
    std::optional<bool> unknown;
    link->loadConversation("standin1", 99, [&](bool held) { unknown = held; });
    std::optional<bool> elsewhere;
    link->loadConversation("standin2", 4, [&](bool held) { elsewhere = held; });
    EXPECT_EQ(elsewhere, false);
    ASSERT_TRUE(waitUntil([&] { return daemon.requested().size() == 2; }));
    EXPECT_FALSE(unknown.has_value());
    daemon.setReachable(false);
    ASSERT_TRUE(waitUntil([&] { return unknown.has_value(); })) << "a phone that goes ends the wait";
    EXPECT_FALSE(*unknown);
}

// The daemon Debian ships, on the private bus without a phone: the client
// finds it, reports no phone, raises no error, and leaves it be.
TEST_F(KdeConnectPhoneLinkTest, TheRealDaemonAnswersAsTheClientExpects)
{
    const QString daemonPath = QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd");
    if (!QFileInfo(daemonPath).isExecutable())
        GTEST_SKIP() << "kdeconnectd is not installed (Debian package kdeconnect)";
    if (client->interface()->isServiceRegistered(QStringLiteral("org.kde.kdeconnect")))
        GTEST_SKIP() << "another daemon owns the name on this bus";
    TempHome home; // the daemon keeps its identity and settings under the home
    QProcess kdeconnectd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kdeconnectd.setProcessEnvironment(environment);
    kdeconnectd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kdeconnectd.setStandardOutputFile(QProcess::nullDevice());
    startLink();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_FALSE(link->daemonPresent());
    kdeconnectd.start(daemonPath, {});
    ASSERT_TRUE(kdeconnectd.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return link->daemonPresent(); }, 30000)) << "kdeconnectd took its name";
    EXPECT_TRUE(link->devices().isEmpty()) << "no phone is paired";
    EXPECT_TRUE(connectedDevices.isEmpty());
    kdeconnectd.terminate();
    ASSERT_TRUE(kdeconnectd.waitForFinished(30000));
    ASSERT_TRUE(waitUntil([&] { return !link->daemonPresent(); }, 30000));
}

} // namespace
} // namespace brevane
