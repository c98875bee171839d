// The real application with the real KDE Connect daemon and a phone of the test's own that speaks the
// daemon's network protocol, in a network namespace, on a session bus and a display of the test's
// own: what the daemon really emits for texts, codes, notifications and their updates becomes cards,
// and what a person types into a card reaches the phone, before and after the phone reconnects.
#include "app/messages/reply_sender.h"
#include "tests/app/messages/brevane_phone_rig.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/network_phone.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_test_client.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Text = NetworkPhone::Text;

const QString kDaemon = u"/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd"_s;
const QString kDaemonService = u"org.kde.kdeconnect"_s;
const QString kDevicePath = u"/modules/kdeconnect/devices/"_s + QLatin1String(NetworkPhone::kDeviceID);
const QString kDeviceInterface = u"org.kde.kdeconnect.device"_s;
const QString kMiasNumber = u"+1 555-010-0100"_s;
// The whole run in the child: a display, the daemon, pairing, the application and five exchanges,
// under the sanitizers on a busy machine.
constexpr int kChildWaitMs = 600000;

// Why this machine cannot give the test a network of its own, or nothing.
QString noNetworkNamespace()
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(u"unshare"_s, {u"-n"_s, u"--"_s, u"true"_s});
    if (!probe.waitForFinished(X11Session::kWaitMs))
        return u"unshare -n did not end"_s;
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return {};
    return u"unshare -n failed (a network namespace needs root or CAP_NET_ADMIN): "_s
        + QString::fromLocal8Bit(probe.readAll()).trimmed();
}

QDBusMessage callDevice(QDBusConnection &bus, const QString &method)
{
    return bus.call(QDBusMessage::createMethodCall(kDaemonService, kDevicePath, kDeviceInterface, method),
        QDBus::Block, X11Session::kWaitMs);
}

// What a method of the phone's device object at the daemon answers; an invalid variant when it did
// not.
QVariant askDevice(QDBusConnection &bus, const QString &method)
{
    const QDBusMessage reply = callDevice(bus, method);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().constFirst()
        : QVariant();
}

// The daemon has the phone paired, reachable, and its texts' and notifications' plugins loaded.
bool daemonServes(QDBusConnection &bus)
{
    const QStringList plugins = askDevice(bus, u"loadedPlugins"_s).toStringList();
    return askDevice(bus, u"isTrusted"_s).toBool() && plugins.contains(u"kdeconnect_sms"_s)
        && plugins.contains(u"kdeconnect_notifications"_s);
}

// The bodies of the texts the phone was asked to send, in order.
QStringList textsSent(const NetworkPhone &phone)
{
    QStringList texts;
    for (const QJsonObject &request : phone.received(u"kdeconnect.sms.request"_s))
        texts.append(request.value(u"messageBody"_s).toString());
    return texts;
}

TEST(BrevaneRealDaemonTest, TextsCodesNotificationsAndRepliesGoThroughTheRealDaemonAcrossAReconnect)
{
    if (!isTestChild()) {
        // The daemon is one of ./dev's packages: its absence is a fault of the machine, not a reason.
        ASSERT_TRUE(QFileInfo(kDaemon).isExecutable())
            << kDaemon.toStdString() << " is missing: install Debian's kdeconnect (./dev does)";
        if (const QString missing = X11Session::missingTool(
                {u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"dbus-run-session"_s, u"gnome-keyring-daemon"_s});
            !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (const QString why = noNetworkNamespace(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    // A network, a session bus and a keyring of the child's own: the daemon's ports, the
    // application's local API and its bus names meet nothing of any other test.
    if (!goOnInANetworkOfItsOwn(kChildWaitMs))
        return;

    ASSERT_EQ(NetworkPhone::addToLoopback(), QString());
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBrevaneBinary));
    ASSERT_TRUE(settleWithMiaAsVIP(
        {{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}, {u"autoCopyOTP"_s, true},
            {u"mirrorNotifications"_s, true}, {u"mirrorVIPNames"_s, QStringList {u"Mia Stone"_s}}}));

    // The daemon on the test's display and bus, in the home the application also uses; its own
    // debug output is what a failure shows of it.
    const QString daemonLog = run.home.path() + u"/kdeconnectd.log"_s;
    QProcessEnvironment daemonEnvironment = run.session.environment();
    daemonEnvironment.remove(u"QT_QPA_PLATFORM"_s);
    daemonEnvironment.insert(u"QT_LOGGING_RULES"_s, u"kdeconnect.*.debug=true"_s);
    QProcess daemon;
    daemon.setProcessEnvironment(daemonEnvironment);
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.setStandardOutputFile(daemonLog);
    daemon.start(kDaemon, {});
    const auto stopDaemon = qScopeGuard([&] { stopProcess(daemon); });
    const auto diagnostics = [&] {
        return "brevane:\n" + run.diagnostics() + "\nkdeconnectd:\n" + logOf(daemonLog).toStdString();
    };

    BusConnection bus {QDBusConnection::SessionBus, u"brevane-real-daemon-test"_s};
    ASSERT_TRUE(bus->isConnected());
    ASSERT_TRUE(waitUntil(
        [&] { return bus->interface()->isServiceRegistered(kDaemonService).value(); }, X11Session::kWaitMs))
        << diagnostics();

    NetworkPhone phone;
    ASSERT_EQ(phone.start(), QString());
    // A phone announces itself until the daemon connects (a datagram can be lost, or come before the
    // daemon listens).
    QTimer announcing;
    QObject::connect(&announcing, &QTimer::timeout, &phone, [&] { phone.announce(); });
    const auto linkUp = [&] {
        phone.announce();
        announcing.start(2000);
        const bool up = waitUntil([&] { return phone.linked(); }, X11Session::kWaitMs * 2);
        announcing.stop();
        return up;
    };
    ASSERT_TRUE(linkUp()) << phone.trouble().toStdString() << diagnostics();
    EXPECT_EQ(phone.daemonIdentity().value(u"protocolVersion"_s).toInt(), 7);

    // Pairing as a person accepts it on the desktop.
    phone.requestPairing();
    ASSERT_TRUE(
        waitUntil([&] { return askDevice(*bus, u"hasPairingRequests"_s).toBool(); }, X11Session::kWaitMs))
        << diagnostics();
    const QDBusMessage accepted = callDevice(*bus, u"acceptPairing"_s);
    ASSERT_EQ(accepted.type(), QDBusMessage::ReplyMessage) << accepted.errorMessage().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QJsonObject> answers = phone.received(u"kdeconnect.pair"_s);
            return !answers.isEmpty() && answers.constLast().value(u"pair"_s).toBool() && daemonServes(*bus);
        },
        X11Session::kWaitMs))
        << phone.receivedTypes().toStdString() << diagnostics();

    ApplicationWithScreenReader reading;
    ASSERT_TRUE(reading.start(run));
    const QString connected =
        u"Brevane phone texts: %1 connected"_s.arg(QLatin1String(NetworkPhone::kDeviceID));
    ASSERT_TRUE(waitUntil([&] { return logOf(run.log).contains(connected); }, X11Session::kWaitMs * 2))
        << diagnostics();

    NotchPerson person(run, reading.screenReader, reading.app.processId());
    const auto cardsWith = [](const QString &title, const QString &message) {
        qsizetype count = 0;
        for (const HistoryEntry &card : recordedCards())
            count += card.title == title && card.message.value_or(QString()).contains(message) ? 1 : 0;
        return count;
    };
    // The cards so far, for a failure message.
    const auto titles = [] {
        QStringList cards;
        for (const HistoryEntry &card : recordedCards())
            cards.append(card.title + u": "_s + card.message.value_or(QString()));
        return cards.join(u"; "_s).toStdString();
    };
    const auto sentLines = [&] { return logOf(run.log).count(u"Brevane reply: sent (1:1)"_s); };
    // Clicks into the reply field of the card showing `cardText` (opened before when `opened`),
    // types `typed` and sends it with Enter.
    const auto replyThroughTheCard = [&](const QString &cardText, const QString &typed, bool opened) {
        if (!opened) {
            ASSERT_TRUE(person.openReplyField(cardText).has_value()) << titles() << diagnostics();
        }
        ASSERT_TRUE(person.giveReplyFieldTheKeyboard())
            << "the click did not give the field the keyboard; the notch shows:\n"
            << person.whatShows() << diagnostics();
        std::optional<AccessibleControl> holding;
        ASSERT_TRUE(person.typeIntoReplyField(typed, &holding))
            << (holding ? holding->text.toStdString() : std::string("no field"));
        ASSERT_TRUE(person.xdotool({u"key"_s, u"Return"_s}));
    };

    const QString typed = u"Landing at 6:40, see you there!"_s;
    {
        SCOPED_TRACE("a VIP's text cards; a reply typed into its card reaches the phone as typed");
        phone.receiveText(Text {
            .body = u"landed! call me?"_s, .address = kMiasNumber, .sender = u"Mia Stone"_s, .threadID = 4});
        ASSERT_NO_FATAL_FAILURE(replyThroughTheCard(u"landed! call me?"_s, typed, false));
        ASSERT_TRUE(waitUntil([&] { return !textsSent(phone).isEmpty(); }, X11Session::kWaitMs))
            << diagnostics();
        EXPECT_EQ(textsSent(phone), QStringList {typed});
        const QJsonObject request = phone.received(u"kdeconnect.sms.request"_s).constFirst();
        EXPECT_EQ(request.value(u"addresses"_s).toArray().first().toObject().value(u"address"_s).toString(),
            kMiasNumber);
        // The phone's store shows it sent: that is what makes it count as sent.
        EXPECT_TRUE(waitUntil([&] { return sentLines() == 1; }, X11Session::kWaitMs)) << diagnostics();
        EXPECT_EQ(cardsWith(u"Mia Stone"_s, u"landed! call me?"_s), 1) << titles();
    }
    {
        SCOPED_TRACE("a code by text cards once and is copied");
        phone.receiveText(
            Text {.body = u"Your verification code is 482913"_s, .address = u"72000"_s, .threadID = 7});
        ASSERT_TRUE(
            waitUntil([&] { return recordedTitles().contains(u"Verification code"_s); }, X11Session::kWaitMs))
            << titles() << diagnostics();
        X11TestClient desktop(run.session.display());
        std::optional<QByteArray> clipboard;
        EXPECT_TRUE(waitUntil(
            [&] {
                clipboard = desktop.selectionText("CLIPBOARD", X11Session::kWaitMs);
                return clipboard == "482913";
            },
            X11Session::kWaitMs))
            << clipboard.value_or("no owner").toStdString();
    }
    {
        SCOPED_TRACE("a VIP's chat notification cards, and so does its update with her next message");
        const QString chat = u"0|com.whatsapp|1|mia@s.whatsapp.net|10120"_s;
        phone.postNotification(chat, u"WhatsApp"_s, u"Mia Stone"_s, u"boarding now"_s);
        EXPECT_TRUE(
            waitUntil([&] { return cardsWith(u"Mia Stone"_s, u"boarding now"_s) == 1; }, X11Session::kWaitMs))
            << titles() << diagnostics();
        phone.postNotification(chat, u"WhatsApp"_s, u"Mia Stone"_s, u"gate 12, running late"_s);
        EXPECT_TRUE(waitUntil(
            [&] { return cardsWith(u"Mia Stone"_s, u"gate 12, running late"_s) == 1; }, X11Session::kWaitMs))
            << titles() << diagnostics();
    }
    const QString afterReconnect = u"Yes, back at my desk"_s;
    {
        SCOPED_TRACE("the phone drops off and comes back while a VIP's card is open: a reply typed "
                     "then reaches the phone");
        phone.receiveText(Text {
            .body = u"are you there?"_s, .address = kMiasNumber, .sender = u"Mia Stone"_s, .threadID = 4});
        ASSERT_TRUE(person.openReplyField(u"are you there?"_s).has_value()) << titles() << diagnostics();
        const auto fieldSays = [&](const QString &description) {
            return waitUntil(
                [&] {
                    const std::optional<AccessibleControl> field = person.replyField();
                    return field && field->description == description;
                },
                X11Session::kWaitMs);
        };
        phone.dropLink();
        ASSERT_TRUE(fieldSays(QString::fromUtf8(ReplySender::kNoPhone)))
            << person.whatShows() << diagnostics();
        ASSERT_TRUE(linkUp()) << phone.trouble().toStdString() << diagnostics();
        ASSERT_TRUE(waitUntil([&] { return daemonServes(*bus); }, X11Session::kWaitMs)) << diagnostics();
        ASSERT_TRUE(waitUntil([&] { return logOf(run.log).count(connected) == 2; }, X11Session::kWaitMs))
            << diagnostics();
        ASSERT_TRUE(fieldSays(u"Reply…"_s)) << person.whatShows() << diagnostics();
        ASSERT_NO_FATAL_FAILURE(replyThroughTheCard(u"are you there?"_s, afterReconnect, true));
        EXPECT_TRUE(waitUntil([&] { return textsSent(phone).size() == 2; }, X11Session::kWaitMs))
            << phone.receivedTypes().toStdString() << "\n"
            << diagnostics();
        EXPECT_EQ(textsSent(phone), (QStringList {typed, afterReconnect}));
        EXPECT_TRUE(waitUntil([&] { return sentLines() == 2; }, X11Session::kWaitMs)) << diagnostics();
    }
    // The daemon's desktop copies of everything have long been through the application, and what the
    // phone showed came again at the reconnect: still one card each.
    for (const auto &[title, message] : {std::pair {u"Verification code"_s, u"Copied to clipboard"_s},
             std::pair {u"Mia Stone"_s, u"landed! call me?"_s}, std::pair {u"Mia Stone"_s, u"boarding now"_s},
             std::pair {u"Mia Stone"_s, u"gate 12, running late"_s},
             std::pair {u"Mia Stone"_s, u"are you there?"_s}}) {
        EXPECT_EQ(cardsWith(title, message), 1) << message.toStdString() << " in " << titles();
    }
    EXPECT_EQ(reading.app.state(), QProcess::Running) << diagnostics();
}

} // namespace
} // namespace brevane
