// The real application with a phone linked through a stand-in for KDE Connect's daemon on the test
// session's bus: what the phone relays becomes cards (as the encrypted history records them) by the
// routing rules, history never does, a burst of history on connect stays cheap, and what a person
// types into a card's reply field goes back through the phone.
#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "app/messages/reply_sender.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/accessibility_bus.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/kdeconnect_standin.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/x11_session.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <optional>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Text = KdeConnectStandIn::Text;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
// How long the test watches for what must not happen after a person's input.
constexpr int kNothingHappensMs = 3000;

QString logOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every card title the application's history holds, oldest first (what its own store opens over
// the same keyring).
QStringList recordedTitles()
{
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const HistoryStore history {systemScheduler(), keychain};
    if (!waitUntil([&] { return !history.keyPending(); }))
        return {};
    QStringList titles;
    for (const HistoryEntry &entry : history.entries())
        titles.prepend(entry.title);
    return titles;
}

// The person's settings, and Mia Stone as a VIP by her number as the person wrote it (the phone
// gives it in its own format).
[[nodiscard]] bool settle(const QVariantMap &settings)
{
    if (!UserDefaults(Paths::userDefaultsFile()).setValues(settings))
        return false;
    QDir().mkpath(Paths::configDirectory());
    QFile vips(Paths::configDirectory() + u"/vip_contacts.json"_s);
    if (!vips.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject mia {
        {u"name"_s, u"Mia Stone"_s}, {u"phone"_s, u"(555) 010-0100"_s}, {u"self"_s, false}};
    return vips.write(QJsonDocument(QJsonObject {{u"contacts"_s, QJsonArray {mia}}}).toJson()) > 0;
}

// The application on the test's display, as the desktop starts it, its output kept in `log`.
void start(QProcess &app, QProcessEnvironment environment, const QString &log)
{
    // The test draws offscreen; the application must meet the X server.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    app.setProcessEnvironment(environment);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(log, QIODevice::Append);
    app.start(kBinary, {});
}

void killApplication(QProcess &app)
{
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(5000);
    }
}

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

// A call the application's main thread answers after everything sent to it before.
bool roundTripTo(QDBusConnection &bus, const QString &appOnBus)
{
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(appOnBus, u"/com/brevane/FocusFilter"_s,
                     u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s),
            QDBus::Block, X11Session::kWaitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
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
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    const SessionBusLock phoneLock(kKdeConnectLock);
    ASSERT_TRUE(phoneLock.acquired());
    // The card saying where Brevane is on a desktop without a tray comes in its own time, and would
    // be counted with the phone's when the machine is slow.
    ASSERT_TRUE(settle({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true},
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
    start(app, run.session.environment(), run.log);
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

    const QMap<QString, int> callsAtRest = daemon.callsFrom(appOnBus);
    (void)waitUntil([] { return false; }, 5000);
    EXPECT_EQ(daemon.callsFrom(appOnBus), callsAtRest) << "nothing asks the daemon at rest";
    EXPECT_EQ(recordedTitles().size(), 4) << "nothing more came of the burst, nor of the copies";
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
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    const SessionBusLock phoneLock(kKdeConnectLock);
    ASSERT_TRUE(phoneLock.acquired());
    const SessionBusLock readerLock(kAccessibilityBusLock);
    ASSERT_TRUE(readerLock.acquired());
    // The card saying where Brevane is on a desktop without a tray would queue before the texts'.
    ASSERT_TRUE(settle({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}}));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    BusConnection bus {QDBusConnection::SessionBus, u"brevane-phone-standin"_s};
    ASSERT_TRUE(bus->isConnected());
    KdeConnectStandIn daemon(*bus);
    daemon.hold({oldNewsFromMia(now)});
    ASSERT_TRUE(daemon.start());
    BusConnection launcherBus {QDBusConnection::SessionBus, u"brevane-accessibility-launcher"_s};
    AccessibilityBus screenReader(*launcherBus);
    ASSERT_TRUE(screenReader.start());

    QProcessEnvironment environment = run.session.environment();
    AccessibilityBus::prepare(environment);
    QProcess app;
    start(app, environment, run.log);
    const auto cleanup = qScopeGuard([&] { killApplication(app); });
    const QString appOnBus = metThePhone(run.log, *bus, 1);
    ASSERT_FALSE(appOnBus.isEmpty()) << run.diagnostics();

    // What the notch shows, as a screen reader finds it.
    const qint64 pid = app.processId();
    const auto shown = [&](const QString &role, const QString &name) -> std::optional<AccessibleControl> {
        for (const AccessibleControl &control : screenReader.controls(pid, u"Brevane notch"_s)) {
            if (control.showing && control.role == role && control.name.contains(name))
                return control;
        }
        return std::nullopt;
    };
    const auto xdotool = [&](const QStringList &arguments) {
        return run.session.run(u"xdotool"_s, arguments).has_value();
    };
    // The pointer monitor hears raw motion, which the server makes only of relative moves, as of
    // a real mouse: next to the spot, then onto it by one pixel.
    const auto pointAt = [&](QPoint at) {
        return xdotool({u"mousemove"_s, QString::number(at.x() - 1), QString::number(at.y())})
            && xdotool({u"mousemove_relative"_s, u"1"_s, u"0"_s});
    };
    // The reply field once the card has grown to show it and holds still, with the pointer on the
    // card so that it stays open.
    const auto openReplyField = [&](const QString &cardText) -> std::optional<AccessibleControl> {
        std::optional<AccessibleControl> card;
        if (!waitUntil([&] { return (card = shown(u"label"_s, cardText)).has_value(); }, X11Session::kWaitMs))
            return std::nullopt;
        if (!pointAt(card->extents.center()))
            return std::nullopt;
        std::optional<AccessibleControl> field;
        QRect before;
        const bool still = waitUntil(
            [&] {
                field = shown(u"text"_s, u"Reply"_s);
                const QRect at = field ? field->extents : QRect();
                return !at.isEmpty() && std::exchange(before, at) == at;
            },
            X11Session::kWaitMs);
        return still ? field : std::nullopt;
    };
    const auto replyField = [&] { return shown(u"text"_s, u"Reply"_s); };
    const auto windowOutput = [&](const QStringList &arguments) {
        return run.session.run(u"xdotool"_s, arguments).value_or(QByteArray()).trimmed().split('\n').first();
    };
    const auto focusedWindow = [&] { return windowOutput({u"getwindowfocus"_s}); };
    const auto notchWindow = [&] { return windowOutput({u"search"_s, u"--name"_s, u"^Brevane notch$"_s}); };
    const auto replyLines = [&] { return logOf(run.log).count(u"Brevane reply: target="_s); };

    // A click into the reply field until it and the window have the keyboard (a field that moved
    // after the click, a card still settling on a slow machine, is clicked again where it is now,
    // as a person would), then `words` typed; true once the field holds them.
    const auto typeInto = [&](const QString &words) {
        QRect clicked;
        const bool focused = waitUntil(
            [&] {
                const std::optional<AccessibleControl> current = replyField();
                if (current && current->focused && focusedWindow() == notchWindow())
                    return true;
                if (current && current->extents != clicked) {
                    clicked = current->extents;
                    (void)(pointAt(clicked.center()) && xdotool({u"click"_s, u"1"_s}));
                }
                return false;
            },
            X11Session::kWaitMs);
        if (!focused || !xdotool({u"type"_s, u"--delay"_s, u"30"_s, words}))
            return false;
        return waitUntil(
            [&] {
                const std::optional<AccessibleControl> holding = replyField();
                return holding && holding->text == words;
            },
            X11Session::kWaitMs);
    };

    const QString typed = u"Landing at 6:40, see you there!"_s;
    {
        SCOPED_TRACE("a VIP's text drops a card; a person clicks its reply field, types and presses Enter");
        daemon.emitText(Text {.body = "landed! call me?",
            .addresses = {"+1 555-010-0100"},
            .date = QDateTime::currentMSecsSinceEpoch(),
            .threadID = 4});
        const std::optional<AccessibleControl> field = openReplyField(u"landed! call me?"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        EXPECT_EQ(field->description, u"Reply…"_s);
        ASSERT_TRUE(typeInto(typed)) << run.diagnostics();
        ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));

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
        ASSERT_TRUE(openReplyField(u"are you still coming?"_s).has_value()) << run.diagnostics();
        // The phone drops off and comes back: the daemon holds no conversation now.
        daemon.setReachable(false);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<AccessibleControl> now = replyField();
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
        const std::optional<AccessibleControl> field = openReplyField(u"are you still coming?"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<AccessibleControl> now = replyField();
                return now && now->description == u"Reply…"_s;
            },
            X11Session::kWaitMs))
            << "the field takes replies again";
        ASSERT_TRUE(typeInto(again)) << run.diagnostics();
        ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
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

        const std::optional<AccessibleControl> field = openReplyField(u"ask Mia to check it"_s);
        ASSERT_TRUE(field.has_value()) << run.diagnostics();
        EXPECT_EQ(field->description, QString::fromUtf8(ReplySender::kNoPhone));
        ASSERT_TRUE(pointAt(field->extents.center()));
        ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
        ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"hello?"_s}));
        ASSERT_TRUE(xdotool({u"key"_s, u"Return"_s}));
        // Nothing is to happen, so nothing marks the end of the wait: this is the time a field that
        // wrongly takes the click needs to show it (well under a second when the first card's did).
        std::optional<AccessibleControl> after;
        EXPECT_FALSE(waitUntil(
            [&] {
                after = replyField();
                return !after || after->focused || !after->text.isEmpty() || replyLines() > 2;
            },
            kNothingHappensMs))
            << (after ? after->text.toStdString() : std::string("the field went")) << "\n"
            << run.diagnostics();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->description, QString::fromUtf8(ReplySender::kNoPhone));
        EXPECT_EQ(daemon.replies().size(), 2);
    }
    EXPECT_EQ(app.state(), QProcess::Running) << run.diagnostics();
}

} // namespace
} // namespace brevane
