#include "platform/accessibility/announcer_atspi.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/dbus_signal_recorder.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kService = u"org.a11y.Bus"_s;
const QString kPath = u"/org/a11y/bus"_s;
const QString kStatus = u"org.a11y.Status"_s;
const QString kProperty = u"ScreenReaderEnabled"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

// A session bus of the test's own, so no other test process can own org.a11y.Bus on it. Unless
// told otherwise, its one service file makes org.a11y.Bus startable on demand by a stand-in that
// only leaves a mark (and never takes the name), which shows whether anyone asked the bus to start
// the launcher.
class PrivateBus
{
public:
    enum class LauncherService { standIn, none };

    explicit PrivateBus(LauncherService launcher = LauncherService::standIn)
    {
        if (!m_dir.isValid())
            return;
        QFile config(m_dir.filePath(u"bus.conf"_s));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
            + QFile::encodeName(m_dir.path()) + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)"
            + QFile::encodeName(m_dir.filePath(u"services"_s)) + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        config.close();
        QDir(m_dir.path()).mkdir(u"services"_s);
        if (launcher == LauncherService::standIn) {
            QFile service(m_dir.filePath(u"services/org.a11y.Bus.service"_s));
            if (!service.open(QIODevice::WriteOnly))
                return;
            service.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/bin/touch "
                + QFile::encodeName(startedMark()) + "\n");
            service.close();
        }
        m_daemon.start(u"dbus-daemon"_s,
            {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(PrivateBus)

    [[nodiscard]] const QString &address() const { return m_address; }
    [[nodiscard]] QString startedMark() const { return m_dir.filePath(u"launcher-started"_s); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// The accessibility bus launcher's status object, answering Get of the screen-reader flag with
// whatever value the test sets (a wrong type, or an error, too). Replies can be held back to
// arrive after later signals.
class FakeStatus : public QDBusVirtualObject
{
public:
    QVariant value = false; // invalid: answer with an error
    bool holdReplies = false;
    int gets = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kProperties || message.member() != u"Get"_s
            || message.arguments() != QVariantList {kStatus, kProperty}) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, u"not here"_s));
            return true;
        }
        ++gets;
        const QDBusMessage reply = value.isValid()
            ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
            : message.createErrorReply(QDBusError::UnknownProperty, u"no such property"_s);
        if (holdReplies)
            m_held.append(reply);
        else
            connection.send(reply);
        return true;
    }

    void releaseHeld(const QDBusConnection &connection)
    {
        for (const QDBusMessage &reply : std::exchange(m_held, {}))
            connection.send(reply);
    }

private:
    QList<QDBusMessage> m_held;
};

class AtspiAnnouncerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        if (m_bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        m_launcher = std::make_unique<BusConnection>(m_bus->address(), u"a11y-launcher"_s);
        m_client = std::make_unique<BusConnection>(m_bus->address(), u"a11y-client"_s);
        ASSERT_TRUE((*m_launcher)->isConnected());
        ASSERT_TRUE((*m_client)->isConnected());
        ASSERT_TRUE((*m_launcher)->registerVirtualObject(kPath, &m_status));
    }

    void TearDown() override
    {
        m_announcer.reset();
        m_client.reset();
        m_launcher.reset();
        m_bus.reset();
    }

    void startLauncher() { ASSERT_TRUE((*m_launcher)->registerService(kService)); }
    void stopLauncher() { ASSERT_TRUE((*m_launcher)->unregisterService(kService)); }

    void makeAnnouncer() { m_announcer = std::make_unique<AtspiAnnouncer>(**m_client); }

    // The launcher tells its listeners the flag changed (or that it must be read again).
    void emitChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated = {})
    {
        emitChangedFrom(**m_launcher, interface, changed, invalidated);
    }

    static void emitChangedFrom(QDBusConnection &connection, const QString &interface,
        const QVariantMap &changed, const QStringList &invalidated = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, u"PropertiesChanged"_s);
        signal.setArguments({interface, changed, invalidated});
        ASSERT_TRUE(connection.send(signal));
    }

    bool running() const { return m_announcer->isScreenReaderRunning(); }

    // For what must not happen: the event loop runs a while and the answer is still false.
    bool staysNotRunning()
    {
        return !waitUntil([&] { return running(); }, 300);
    }

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BusConnection> m_launcher;
    std::unique_ptr<BusConnection> m_client;
    FakeStatus m_status;
    std::unique_ptr<AtspiAnnouncer> m_announcer;
};

TEST_F(AtspiAnnouncerTest, AnswersWhatTheLauncherSaysOnceItArrives)
{
    struct Case
    {
        const char *what;
        QVariant value;
        bool running;
    };
    const Case cases[] = {
        {"enabled", true, true},
        {"disabled", false, false},
        {"a string, not a boolean", u"true"_s, false},
        {"a number, not a boolean", 1, false},
        {"no such property", QVariant(), false},
    };
    startLauncher();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_status.value = c.value;
        const int getsBefore = m_status.gets;
        makeAnnouncer();
        // Nothing is known before the bus answered, and asking never blocks.
        EXPECT_FALSE(running());
        ASSERT_TRUE(waitUntil([&] { return m_status.gets == getsBefore + 1; }));
        if (c.running)
            EXPECT_TRUE(waitUntil([&] { return running(); }));
        else
            EXPECT_TRUE(staysNotRunning());
        m_announcer.reset();
    }
}

TEST_F(AtspiAnnouncerTest, FollowsTheFlagAsItChanges)
{
    m_status.value = true;
    startLauncher();
    makeAnnouncer();
    ASSERT_TRUE(waitUntil([&] { return running(); }));

    emitChanged(kStatus, {{kProperty, false}});
    EXPECT_TRUE(waitUntil([&] { return !running(); }));
    emitChanged(kStatus, {{kProperty, true}});
    EXPECT_TRUE(waitUntil([&] { return running(); }));

    // Told only that the value is stale: it is read again.
    m_status.value = false;
    const int getsBefore = m_status.gets;
    emitChanged(kStatus, {}, {kProperty});
    EXPECT_TRUE(waitUntil([&] { return m_status.gets == getsBefore + 1 && !running(); }));
}

TEST_F(AtspiAnnouncerTest, IgnoresChangesThatAreNotTheLaunchersScreenReaderFlag)
{
    m_status.value = false;
    startLauncher();
    makeAnnouncer();
    ASSERT_TRUE(waitUntil([&] { return m_status.gets == 1; }));

    // Another property, another interface, and the same signal sent by a program that does not own
    // the service name.
    emitChanged(kStatus, {{u"IsEnabled"_s, true}});
    emitChanged(u"org.a11y.Other"_s, {{kProperty, true}});
    BusConnection stranger(m_bus->address(), u"a11y-stranger"_s);
    emitChangedFrom(*stranger, kStatus, {{kProperty, true}});
    EXPECT_TRUE(staysNotRunning());
}

TEST_F(AtspiAnnouncerTest, NoLauncherMeansNoScreenReaderUntilOneStarts)
{
    m_status.value = true;
    makeAnnouncer();
    EXPECT_TRUE(staysNotRunning());
    // Nothing was asked of a service that is not there, and nothing started it.
    EXPECT_EQ(m_status.gets, 0);
    EXPECT_FALSE(QFile::exists(m_bus->startedMark()));

    startLauncher();
    EXPECT_TRUE(waitUntil([&] { return running(); }));
    stopLauncher();
    EXPECT_TRUE(waitUntil([&] { return !running(); }));
}

TEST_F(AtspiAnnouncerTest, AnOldAnswerDoesNotUndoALaterChange)
{
    // The first read is answered "off" only after the launcher has signalled "on".
    m_status.value = false;
    m_status.holdReplies = true;
    startLauncher();
    makeAnnouncer();
    ASSERT_TRUE(waitUntil([&] { return m_status.gets == 1; }));
    emitChanged(kStatus, {{kProperty, true}});
    ASSERT_TRUE(waitUntil([&] { return running(); }));

    m_status.releaseHeld(**m_launcher);
    // A later signal that makes the announcer read again, arriving after the old answer: once the
    // new read is asked for, the old answer has been handled. The new one stays unanswered.
    emitChanged(kStatus, {}, {kProperty});
    ASSERT_TRUE(waitUntil([&] { return m_status.gets == 2; }));
    drainMainQueue();
    EXPECT_TRUE(running());
}

TEST_F(AtspiAnnouncerTest, AnnouncementsAreKeptAndLoggedWithoutTheirText)
{
    m_status.value = true;
    startLauncher();
    makeAnnouncer();
    EXPECT_EQ(m_announcer->lastAnnouncement(), QString());

    LogCapture log;
    const QString first = u"Message from Dr. Reyes: your results are ready"_s;
    const QString second = u"Code 482913"_s;
    m_announcer->announce(first, 90);
    EXPECT_EQ(m_announcer->lastAnnouncement(), first);
    m_announcer->announce(second, 50);
    EXPECT_EQ(m_announcer->lastAnnouncement(), second);

    EXPECT_EQ(log.lines(),
        (QStringList {u"Brevane: announced a card to the screen reader (priority 90)"_s,
            u"Brevane: announced a card to the screen reader (priority 50)"_s}));
}

// The desktop's accessibility stack as a screen reader finds it: an X display, a session bus with
// the accessibility bus launcher of at-spi2-core on it (a screen reader marked as running), the
// accessibility bus it starts with the event registry, and on that bus a listener registered for
// what a screen reader speaks of other applications' notifications. The announcing application is
// a process of its own.
class AtspiScreenReaderTest : public ::testing::Test
{
protected:
    static constexpr const char *kLauncher = "/usr/libexec/at-spi-bus-launcher";

    void SetUp() override
    {
        if (!QFile::exists(QString::fromLatin1(kLauncher)))
            GTEST_SKIP() << "at-spi2-core is not installed";
        if (const QString tool = X11Session::missingTool({u"Xvfb"_s, u"dbus-daemon"_s}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed";
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_x11.start(QSize(640, 480), false));
        m_bus = std::make_unique<PrivateBus>(PrivateBus::LauncherService::none);
        ASSERT_FALSE(m_bus->address().isEmpty());
        m_session = std::make_unique<BusConnection>(m_bus->address(), u"a11y-desktop"_s);
        ASSERT_TRUE((*m_session)->isConnected());

        // The launcher's accessibility bus lives in the runtime folder given here, never in the
        // person's own.
        m_launcher.setProcessEnvironment(environment());
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(QString::fromLatin1(kLauncher), {});
        ASSERT_TRUE(m_launcher.waitForStarted(5000));
        ASSERT_TRUE(
            waitUntil([&] { return (*m_session)->interface()->isServiceRegistered(kService).value(); }));

        // What the desktop does when a screen reader starts.
        QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, u"Set"_s);
        set.setArguments({kStatus, kProperty, QVariant::fromValue(QDBusVariant(true))});
        ASSERT_EQ((*m_session)->call(set).type(), QDBusMessage::ReplyMessage);

        const QDBusReply<QString> address =
            (*m_session)
                ->call(QDBusMessage::createMethodCall(kService, kPath, u"org.a11y.Bus"_s, u"GetAddress"_s));
        ASSERT_TRUE(address.isValid()) << address.error().message().toStdString();
        m_a11y = std::make_unique<BusConnection>(address.value(), u"a11y-screen-reader"_s);
        ASSERT_TRUE((*m_a11y)->isConnected());
        m_events = std::make_unique<DBusSignalRecorder>(
            **m_a11y, QString(), QString(), u"org.a11y.atspi.Event.Object"_s, u"StateChanged"_s);
        ASSERT_TRUE(m_events->connected());
        QDBusMessage registration = QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s,
            u"/org/a11y/atspi/registry"_s, u"org.a11y.atspi.Registry"_s, u"RegisterEvent"_s);
        registration.setArguments({u"object:state-changed:showing"_s});
        const QDBusMessage registered = (*m_a11y)->call(registration, QDBus::Block, 30000);
        ASSERT_EQ(registered.type(), QDBusMessage::ReplyMessage) << registered.errorMessage().toStdString();
    }

    void TearDown() override
    {
        if (m_probe.state() != QProcess::NotRunning) {
            m_probe.kill();
            m_probe.waitForFinished(5000);
        }
        m_events.reset();
        m_a11y.reset();
        m_session.reset();
        // The launcher ends with its session bus and then stops the accessibility bus it started
        // (a signal would end it without that).
        m_bus.reset();
        if (m_launcher.state() != QProcess::NotRunning && !m_launcher.waitForFinished(5000)) {
            m_launcher.kill();
            m_launcher.waitForFinished(5000);
        }
    }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = m_x11.environment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address());
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        env.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.remove(u"AT_SPI_BUS_ADDRESS"_s);
        env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
        return env;
    }

    // Reads lines the probe writes until one is `wanted`.
    bool probeSays(const QByteArray &wanted)
    {
        return waitUntil(
            [&] {
                while (m_probe.canReadLine()) {
                    if (m_probe.readLine().trimmed() == wanted)
                        return true;
                }
                return false;
            },
            15000);
    }

    // The object a "showing" event names, and what a screen reader reads of it.
    struct Shown
    {
        QString service;
        QString path;
    };
    static std::optional<Shown> shownObject(const QVariantList &arguments)
    {
        if (arguments.size() < 4 || arguments.at(0).toString() != u"showing"_s
            || arguments.at(1).toInt() != 1)
            return std::nullopt;
        const QVariant source = qvariant_cast<QDBusVariant>(arguments.at(3)).variant();
        if (!source.canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument reference = source.value<QDBusArgument>();
        Shown shown;
        QDBusObjectPath path;
        reference.beginStructure();
        reference >> shown.service >> path;
        reference.endStructure();
        shown.path = path.path();
        return shown;
    }

    QVariant read(const Shown &object, const QString &interface, const QString &member,
        const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path, interface, member);
        call.setArguments(arguments);
        const QDBusMessage reply = (*m_a11y)->call(call, QDBus::Block, 60000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QVariant value = reply.arguments().constFirst();
        return value.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(value).variant() : value;
    }

    QTemporaryDir m_runtime;
    X11Session m_x11;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BusConnection> m_session;
    QProcess m_launcher;
    std::unique_ptr<BusConnection> m_a11y;
    std::unique_ptr<DBusSignalRecorder> m_events;
    QProcess m_probe;
};

TEST_F(AtspiScreenReaderTest, AScreenReaderOnTheAccessibilityBusHearsEachAnnouncement)
{
    m_probe.setProcessEnvironment(environment());
    m_probe.start(QString::fromLatin1(BREVANE_ANNOUNCER_PROBE), {});
    ASSERT_TRUE(m_probe.waitForStarted(5000));
    ASSERT_TRUE(probeSays("ready")) << m_probe.readAllStandardError().toStdString();

    // A text, the same text again (each announcement is spoken), and another.
    const QStringList texts = {u"Message from Dr. Reyes: your results are ready"_s,
        u"Message from Dr. Reyes: your results are ready"_s, u"Code 482913"_s};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const qsizetype before = m_events->received().size();
        m_probe.write(text.toUtf8() + '\n');
        ASSERT_TRUE(probeSays("announced"));
        std::optional<Shown> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (qsizetype i = before; i < m_events->received().size() && !shown; ++i)
                    shown = shownObject(m_events->received().at(i));
                return shown.has_value();
            },
            10000))
            << "no showing event reached the accessibility bus";
        // Read back over the bus as a screen reader does: the element's role and its name.
        EXPECT_EQ(
            read(*shown, u"org.a11y.atspi.Accessible"_s, u"GetRoleName"_s).toString(), u"notification"_s);
        EXPECT_EQ(read(*shown, kProperties, u"Get"_s, {u"org.a11y.atspi.Accessible"_s, u"Name"_s}).toString(),
            text);
    }

    m_probe.closeWriteChannel();
    ASSERT_TRUE(m_probe.waitForFinished(60000));
    // The application's log says each card was announced, never what it said.
    const QString log = QString::fromUtf8(m_probe.readAllStandardError());
    EXPECT_EQ(log.count(u"Brevane: announced a card to the screen reader (priority 90)"_s), texts.size())
        << log.toStdString();
    for (const QString &text : texts)
        EXPECT_FALSE(log.contains(text)) << log.toStdString();
}

TEST(AtspiAnnouncerWithoutBus, IsQuietAndStillKeepsTheText)
{
    const QString name = u"a11y-nowhere"_s;
    {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, name);
        ASSERT_FALSE(nowhere.isConnected());
        AtspiAnnouncer announcer(nowhere);
        EXPECT_FALSE(announcer.isScreenReaderRunning());
        EXPECT_FALSE(waitUntil([&] { return announcer.isScreenReaderRunning(); }, 100));
        announcer.announce(u"hello"_s, 90);
        EXPECT_EQ(announcer.lastAnnouncement(), u"hello"_s);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace brevane
