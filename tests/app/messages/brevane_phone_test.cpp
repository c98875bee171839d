// The real application with a phone linked through a stand-in for KDE Connect's daemon on the test
// session's bus: what the phone relays becomes cards (as the encrypted history records them) by the
// routing rules, history never does, a burst of history on connect stays cheap, and what a person
// types into a card's reply field goes back through the phone.
#include "app/api/post_server.h"
#include "app/messages/reply_sender.h"
#include "tests/app/messages/brevane_phone_rig.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/kdeconnect_standin.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/test_child.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Text = KdeConnectStandIn::Text;

// How long the test watches for what must not happen after a person's input.
constexpr int kNothingHappensMs = 3000;

// Once the application says it has met the phone, which holds `conversations`: its name on the
// bus, or nothing when it did not say so in time.
QString metThePhone(const QString &log, QDBusConnection &bus, int conversations)
{
    const QString line = u"Brevane phone texts: standin1 connected; %1 conversation(s)"_s.arg(conversations);
    if (!waitUntil([&] { return logOf(log).contains(line); }, X11Session::kWaitMs * 2))
        return {};
    return bus.interface()->serviceOwner(u"com.brevane.FocusFilter"_s).value();
}

// The text from Mia the phone has held for an hour: history, never a card.
Text oldNewsFromMia(qint64 now)
{
    return Text {.body = u"old news from Mia"_s,
        .addresses = {u"+1 555-010-0100"_s},
        .date = now - 3'600'000,
        .threadID = 4};
}

// CPU time the process's main thread has used, in ms (clock ticks of the kernel's accounting).
qint64 mainThreadCpuMs(qint64 pid)
{
    QFile stat(u"/proc/%1/task/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing bracket: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

TEST(BrevanePhoneTest, APhonesTextsAndNotificationsBecomeCardsOnceAndHistoryNever)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBrevaneBinary));
    const SessionBusLock phoneLock(kKdeConnectLock);
    ASSERT_TRUE(phoneLock.acquired());
    // The card saying where Brevane is on a desktop without a tray comes in its own time, and would
    // be counted with the phone's when the machine is slow.
    ASSERT_TRUE(settleWithMiaAsVIP({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true},
        {u"triageMode"_s, u"triage"_s}, {u"autoCopyOTP"_s, true}, {u"mirrorNotifications"_s, true},
        {u"mirrorVIPNames"_s, QStringList {u"Mia Stone"_s}}}));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    BusConnection bus {QDBusConnection::SessionBus, u"brevane-phone-standin"_s};
    ASSERT_TRUE(bus->isConnected());
    KdeConnectStandIn daemon(*bus);
    daemon.hold({oldNewsFromMia(now),
        Text {.body = "Your code is 111111", .addresses = {"72000"}, .date = now - 600'000, .threadID = 7}});
    ASSERT_TRUE(daemon.start());

    QProcess app;
    startApplication(app, run.session.environment(), run.log);
    const auto cleanup = qScopeGuard([&] { killApplication(app); });
    const QString appOnBus = metThePhone(run.log, *bus, 2);
    ASSERT_FALSE(appOnBus.isEmpty()) << run.diagnostics();

    // At rest with the phone connected, before any card: a burst of 1,000 history texts (a
    // reconnect's replay) costs no card and little main-thread time.
    const auto roundTrip = [&] { return roundTripTo(*bus, appOnBus); };
    ASSERT_TRUE(roundTrip());
    const qint64 pid = app.processId();
    // What the main thread spends on its own over as long a time as the burst takes is not the
    // burst's.
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = mainThreadCpuMs(pid);
    for (int i = 0; i < 1000; ++i) {
        daemon.emitText(Text {.body = u"history %1"_s.arg(i),
            .addresses = {u"+1 555-010-0100"_s},
            .date = now - 7'200'000 + i,
            .threadID = 4});
    }
    ASSERT_TRUE(roundTrip());
    const qint64 burstCpu = mainThreadCpuMs(pid) - cpuBefore;
    const qint64 burstWall = wall.elapsed();
    const qint64 idleBefore = mainThreadCpuMs(pid);
    (void)waitUntil([] { return false; }, int(burstWall));
    ASSERT_TRUE(roundTrip());
    const qint64 idleCpu = mainThreadCpuMs(pid) - idleBefore;
    RecordProperty("history_burst_main_thread_ms", int(burstCpu));
    RecordProperty("same_time_idle_main_thread_ms", int(idleCpu));
    // The goal is 100 ms for the program as shipped; the sanitizers make every call here two to three
    // times slower, and a machine whose cores are all busy slower still.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kBurstBudgetMs = 300;
#elif defined(__has_feature)
    constexpr qint64 kBurstBudgetMs = __has_feature(address_sanitizer) ? 300 : 100;
#else
    constexpr qint64 kBurstBudgetMs = 100;
#endif
    EXPECT_LT(burstCpu - idleCpu, kBurstBudgetMs)
        << "1,000 history texts took " << burstCpu << " ms of the main thread in " << burstWall
        << " ms, against " << idleCpu << " ms idle";

    // The history again (a replay), someone else, a sent text: no card. A VIP's text in the phone's
    // format, a code and a VIP's WhatsApp notification: one card each.
    daemon.emitText(oldNewsFromMia(now));
    daemon.emitText(
        Text {.body = "lunch?", .addresses = {"+1 555-777-0000"}, .date = now + 1000, .threadID = 8});
    daemon.emitText(Text {
        .body = "see you", .addresses = {"+1 555-010-0100"}, .date = now + 1500, .type = 2, .threadID = 4});
    daemon.emitText(
        Text {.body = "landed!", .addresses = {"+1 555-010-0100"}, .date = now + 2000, .threadID = 4});
    daemon.emitText(Text {.body = "Your verification code is 482913",
        .addresses = {"72000"},
        .date = now + 3000,
        .threadID = 7});
    daemon.postNotification(u"3"_s,
        {{u"appName"_s, u"WhatsApp"_s}, {u"title"_s, u"Mia Stone"_s}, {u"text"_s, u"boarding now"_s},
            {u"silent"_s, false}});
    // The code's messaging-app notification, which the daemon also posts on the desktop ("KDE
    // Connect"): still one card for the code.
    daemon.postNotification(u"4"_s,
        {{u"appName"_s, u"Messages"_s}, {u"title"_s, u"72000"_s},
            {u"text"_s, u"Your verification code is 482913"_s}, {u"silent"_s, false}});
    QStringList titles;
    const auto recordedReach = [&](qsizetype count) {
        return waitUntil(
            [&] {
                titles = recordedTitles();
                return titles.size() >= count;
            },
            X11Session::kWaitMs);
    };
    ASSERT_TRUE(recordedReach(3)) << titles.join(u", "_s).toStdString() << run.diagnostics();
    // WhatsApp updates its notification with Mia's next message: the daemon fills the notification
    // anew and says `ready` on it.
    daemon.postNotification(u"3"_s,
        {{u"appName"_s, u"WhatsApp"_s}, {u"title"_s, u"Mia Stone"_s},
            {u"text"_s, u"at the gate, where are you?"_s}, {u"silent"_s, false}});
    ASSERT_TRUE(recordedReach(4)) << titles.join(u", "_s).toStdString() << run.diagnostics();
    EXPECT_EQ(titles.count(u"Mia Stone"_s), 3) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(titles.count(u"Verification code"_s), 1) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(titles.size(), 4) << titles.join(u", "_s).toStdString();

    // The application calls the daemon over a connection of the phone link's own.
    const QMap<QString, QMap<QString, int>> callsAtRest = daemon.calls();
    (void)waitUntil([] { return false; }, 5000);
    EXPECT_EQ(daemon.calls(), callsAtRest) << "nothing asks the daemon at rest";
    titles = recordedTitles();
    EXPECT_EQ(titles.size(), 4) << "nothing more came of the burst, nor of the copies: "
                                << titles.join(u", "_s).toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << run.diagnostics();
}

// A person at the real application, with the keyboard and mouse: a reply typed into a VIP's card
// goes to the card's thread on the phone as typed, counts as sent only once the phone shows it
// sent, and once the phone link is gone a card's reply field says why instead of taking a reply.
TEST(BrevanePhoneTest, AReplyTypedIntoAVIPsCardGoesToItsThreadAndCountsOnlyOnceThePhoneShowsItSent)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"curl"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Its requests go to the program's fixed local address, which the program of another test
    // running at the same moment would hold: a network of its own. (The whole run, under the
    // sanitizers on a busy machine.)
    if (!goOnInANetworkOfItsOwn(600000))
        return;
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBrevaneBinary));
    const SessionBusLock phoneLock(kKdeConnectLock);
    ASSERT_TRUE(phoneLock.acquired());
    const SessionBusLock readerLock(kAccessibilityBusLock);
    ASSERT_TRUE(readerLock.acquired());
    // The card saying where Brevane is on a desktop without a tray would queue before the texts'.
    ASSERT_TRUE(settleWithMiaAsVIP({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}}));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    BusConnection bus {QDBusConnection::SessionBus, u"brevane-phone-standin"_s};
    ASSERT_TRUE(bus->isConnected());
    KdeConnectStandIn daemon(*bus);
    daemon.hold({oldNewsFromMia(now)});
    ASSERT_TRUE(daemon.start());
    ApplicationWithScreenReader reading;
    ASSERT_TRUE(reading.start(run));
    const QString appOnBus = metThePhone(run.log, *bus, 1);
    ASSERT_FALSE(appOnBus.isEmpty()) << run.diagnostics();

    NotchPerson person(run, reading.screenReader, reading.app.processId());
    const auto replyLines = [&] { return logOf(run.log).count(u"Brevane reply: target="_s); };

    // The reply field given the keyboard, then `words` typed; true once the field holds them.
    const auto typeInto = [&](const QString &words) {
        return person.giveReplyFieldTheKeyboard() && person.typeIntoReplyField(words);
    };

    const QString typed = u"Landing at 6:40, see you there!"_s;
    {
        SCOPED_TRACE("a VIP's text drops a card; a person clicks its reply field, types and presses Enter");
        daemon.emitText(Text {.body = "landed! call me?",
            .addresses = {"+1 555-010-0100"},
            .date = QDateTime::currentMSecsSinceEpoch(),
            .threadID = 4});
        const std::optional<AccessibleControl> field = person.openReplyField(u"landed! call me?"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        EXPECT_EQ(field->description, u"Reply…"_s);
        ASSERT_TRUE(person.giveReplyFieldTheKeyboard()) << "the click did not give the field the keyboard\n"
                                                        << run.diagnostics();
        std::optional<AccessibleControl> holding;
        ASSERT_TRUE(person.typeIntoReplyField(typed, &holding))
            << (holding ? holding->text.toStdString() : std::string("no field"));
        ASSERT_TRUE(person.xdotool({u"key"_s, u"Return"_s}));

        ASSERT_TRUE(waitUntil([&] { return !daemon.replies().isEmpty(); }, X11Session::kWaitMs))
            << run.diagnostics();
        const KdeConnectStandIn::Reply &reply = daemon.replies().constFirst();
        EXPECT_EQ(reply.threadID, 4);
        EXPECT_EQ(reply.text, typed);
        EXPECT_EQ(reply.signature, u"xsav"_s);
    }
    {
        SCOPED_TRACE("the reply counts as sent only once the phone shows it sent in that thread");
        const auto phoneShowsSent = [&](const QString &address, qint64 threadID) {
            daemon.emitText(Text {.body = typed,
                .addresses = {address},
                .date = QDateTime::currentMSecsSinceEpoch(),
                .type = 2,
                .threadID = threadID});
        };
        ASSERT_TRUE(roundTripTo(*bus, appOnBus));
        EXPECT_FALSE(logOf(run.log).contains(u"Brevane reply: sent"_s)) << run.diagnostics();
        // The phone's copy of it in another thread is not the echo.
        phoneShowsSent(u"+1 555-777-0000"_s, 8);
        ASSERT_TRUE(roundTripTo(*bus, appOnBus));
        EXPECT_FALSE(logOf(run.log).contains(u"Brevane reply: sent"_s)) << run.diagnostics();
        phoneShowsSent(u"+1 555-010-0100"_s, 4);
        EXPECT_TRUE(waitUntil(
            [&] { return logOf(run.log).contains(u"Brevane reply: sent (1:1)"_s); }, X11Session::kWaitMs))
            << run.diagnostics();
        EXPECT_EQ(daemon.replies().size(), 1);
        EXPECT_EQ(replyLines(), 1) << run.diagnostics();
    }
    {
        SCOPED_TRACE("a card from before the phone reconnected: its reply reaches the thread all the same");
        daemon.emitText(Text {.body = "are you still coming?",
            .addresses = {"+1 555-010-0100"},
            .date = QDateTime::currentMSecsSinceEpoch(),
            .threadID = 4});
        ASSERT_TRUE(person.openReplyField(u"are you still coming?"_s).has_value()) << run.diagnostics();
        // The phone drops off and comes back: the daemon holds no conversation now.
        daemon.setReachable(false);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<AccessibleControl> now = person.replyField();
                return now && now->description == QString::fromUtf8(ReplySender::kNoPhone);
            },
            X11Session::kWaitMs))
            << "the card's field says the phone is gone\n"
            << run.diagnostics();
        daemon.setReachable(true);
        const QString reconnected = u"Brevane phone texts: standin1 connected; 0 conversation(s)"_s;
        ASSERT_TRUE(waitUntil([&] { return logOf(run.log).contains(reconnected); }, X11Session::kWaitMs))
            << run.diagnostics();
        const QString again = u"Yes, on my way"_s;
        const std::optional<AccessibleControl> field = person.openReplyField(u"are you still coming?"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<AccessibleControl> now = person.replyField();
                return now && now->description == u"Reply…"_s;
            },
            X11Session::kWaitMs))
            << "the field takes replies again";
        ASSERT_TRUE(typeInto(again)) << run.diagnostics();
        ASSERT_TRUE(person.xdotool({u"key"_s, u"Return"_s}));
        ASSERT_TRUE(waitUntil([&] { return daemon.replies().size() == 2; }, X11Session::kWaitMs))
            << "dropped by the daemon: " << daemon.droppedReplies() << "\n"
            << run.diagnostics();
        EXPECT_EQ(daemon.replies()[1].threadID, 4);
        EXPECT_EQ(daemon.replies()[1].text, again);
        EXPECT_EQ(daemon.droppedReplies(), 0);
        EXPECT_EQ(daemon.requested(), (QList<qint64> {4, 4})) << "each reply loads its conversation first";
    }
    {
        SCOPED_TRACE("the phone link goes: a new card's reply field says why and takes nothing");
        daemon.stop();
        ASSERT_TRUE(waitUntil(
            [&] { return logOf(run.log).contains(u"Brevane phone link: KDE Connect is not running"_s); },
            X11Session::kWaitMs))
            << run.diagnostics();
        // A script's card that names someone to answer.
        LibsecretSecretStore secrets(QString::fromLatin1(Keychain::kService));
        QString token;
        ASSERT_TRUE(waitUntil(
            [&] {
                const SecretReadResult stored = secrets.read(QString::fromLatin1(PostServer::kTokenAccount));
                token = stored.kind == SecretReadResult::Kind::found ? stored.text : QString();
                return !token.isEmpty();
            },
            X11Session::kWaitMs));
        QProcess curl;
        curl.start(u"curl"_s,
            {u"--noproxy"_s, u"*"_s, u"-s"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"-H"_s,
                u"Authorization: Bearer "_s + token, u"-H"_s, u"Content-Type: application/json"_s,
                u"--data-binary"_s,
                uR"({"title":"Build finished","message":"ask Mia to check it","replyHandle":"+15550100100","persistent":true})"_s,
                u"http://127.0.0.1:17893/"_s});
        ASSERT_TRUE(curl.waitForFinished(X11Session::kWaitMs));
        ASSERT_EQ(curl.readAllStandardOutput(), "200");

        const std::optional<AccessibleControl> field = person.openReplyField(u"ask Mia to check it"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        EXPECT_EQ(field->description, QString::fromUtf8(ReplySender::kNoPhone));
        ASSERT_TRUE(person.pointAt(field->extents.center()));
        ASSERT_TRUE(person.xdotool({u"click"_s, u"1"_s}));
        ASSERT_TRUE(person.xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"hello?"_s}));
        ASSERT_TRUE(person.xdotool({u"key"_s, u"Return"_s}));
        // Nothing is to happen, so nothing marks the end of the wait: this is the time a field that
        // wrongly takes the click needs to show it (well under a second when the first card's did).
        std::optional<AccessibleControl> after;
        EXPECT_FALSE(waitUntil(
            [&] {
                after = person.replyField();
                return !after || after->focused || !after->text.isEmpty() || replyLines() > 2;
            },
            kNothingHappensMs))
            << (after ? after->text.toStdString() : std::string("the field went")) << "\n"
            << run.diagnostics();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->description, QString::fromUtf8(ReplySender::kNoPhone));
        EXPECT_EQ(daemon.replies().size(), 2);
    }
    EXPECT_EQ(reading.app.state(), QProcess::Running) << run.diagnostics();
}

} // namespace
} // namespace brevane
