// The real application with a phone linked through a stand-in for KDE Connect's daemon on the test
// session's bus: what the phone relays becomes cards (as the encrypted history records them) by the
// routing rules, history never does, and a burst of history on connect stays cheap.
#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/kdeconnect_standin.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Text = KdeConnectStandIn::Text;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");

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
    if (const QString missing = X11Session::missingTool({u"Xvfb"_s, u"openbox"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's keyring (run through tests/harness/with_services.sh)";
    ASSERT_TRUE(QFileInfo(kBinary).isExecutable()) << kBinary.toStdString();
    const RealApplicationLocks locks;
    ASSERT_TRUE(locks.acquired());
    const SessionBusLock phoneLock(kKdeConnectLock);
    ASSERT_TRUE(phoneLock.acquired());
    const TempHome home;

    {
        UserDefaults defaults(Paths::userDefaultsFile());
        ASSERT_TRUE(defaults.setValue(u"hasCompletedOnboarding"_s, true));
        ASSERT_TRUE(defaults.setValue(u"triageMode"_s, u"triage"_s));
        ASSERT_TRUE(defaults.setValue(u"autoCopyOTP"_s, true));
        ASSERT_TRUE(defaults.setValue(u"mirrorNotifications"_s, true));
        ASSERT_TRUE(defaults.setValue(u"mirrorVIPNames"_s, QStringList {u"Mia Stone"_s}));
    }
    {
        QDir().mkpath(Paths::configDirectory());
        QFile vips(Paths::configDirectory() + u"/vip_contacts.json"_s);
        ASSERT_TRUE(vips.open(QIODevice::WriteOnly));
        const QJsonObject mia {
            {u"name"_s, u"Mia Stone"_s}, {u"phone"_s, u"(555) 010-0100"_s}, {u"self"_s, false}};
        vips.write(QJsonDocument(QJsonObject {{u"contacts"_s, QJsonArray {mia}}}).toJson());
    }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    BusConnection bus {QDBusConnection::SessionBus, u"brevane-phone-standin"_s};
    ASSERT_TRUE(bus->isConnected());
    KdeConnectStandIn daemon(*bus);
    daemon.hold({Text {.body = "old news from Mia",
                     .addresses = {"+1 555-010-0100"},
                     .date = now - 3'600'000,
                     .threadID = 4},
        Text {.body = "Your code is 111111", .addresses = {"72000"}, .date = now - 600'000, .threadID = 7}});
    ASSERT_TRUE(daemon.start());

    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    const QString log = home.path() + u"/brevane.log"_s;
    const auto diagnostics = [&] { return logOf(log).toStdString(); };
    QProcess app;
    QProcessEnvironment environment = session.environment();
    environment.remove(u"QT_QPA_PLATFORM"_s);
    app.setProcessEnvironment(environment);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(log, QIODevice::Append);
    app.start(kBinary, {});
    const auto cleanup = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    });
    ASSERT_TRUE(waitUntil(
        [&] { return logOf(log).contains(u"Brevane phone texts: standin1 connected; 2 conversation(s)"_s); },
        X11Session::kWaitMs * 2))
        << diagnostics();

    // At rest with the phone connected, before any card: a burst of 1,000 history texts (a
    // reconnect's replay) costs no card and little main-thread time.
    const QString appOnBus = bus->interface()->serviceOwner(u"com.brevane.FocusFilter"_s).value();
    ASSERT_FALSE(appOnBus.isEmpty()) << diagnostics();
    // A call the application's main thread answers after everything sent to it before.
    const auto roundTrip = [&] {
        const QDBusMessage reply =
            bus->call(QDBusMessage::createMethodCall(appOnBus, u"/com/brevane/FocusFilter"_s,
                          u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s),
                QDBus::Block, X11Session::kWaitMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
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
    EXPECT_LT(burstCpu - idleCpu, 100)
        << "1,000 history texts took " << burstCpu << " ms of the main thread in " << burstWall
        << " ms, against " << idleCpu << " ms idle";

    // The history again (a replay), someone else, a sent text: no card. A VIP's text in the phone's
    // format, a code and a VIP's WhatsApp notification: one card each.
    daemon.emitText(Text {.body = "old news from Mia",
        .addresses = {"+1 555-010-0100"},
        .date = now - 3'600'000,
        .threadID = 4});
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
    QStringList titles;
    ASSERT_TRUE(waitUntil(
        [&] {
            titles = recordedTitles();
            return titles.size() >= 3;
        },
        X11Session::kWaitMs))
        << titles.join(u", "_s).toStdString() << diagnostics();
    EXPECT_EQ(titles.count(u"Mia Stone"_s), 2) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(titles.count(u"Verification code"_s), 1) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(titles.size(), 3) << titles.join(u", "_s).toStdString();

    const QMap<QString, int> callsAtRest = daemon.callsFrom(appOnBus);
    (void)waitUntil([] { return false; }, 5000);
    EXPECT_EQ(daemon.callsFrom(appOnBus), callsAtRest) << "nothing asks the daemon at rest";
    EXPECT_EQ(recordedTitles().size(), 3) << "nothing more came of the burst";
    EXPECT_EQ(app.state(), QProcess::Running) << diagnostics();
}

} // namespace
} // namespace brevane
