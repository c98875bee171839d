#include "platform/accessibility/announcer_atspi.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kService = u"org.a11y.Bus"_s;
const QString kPath = u"/org/a11y/bus"_s;
const QString kStatus = u"org.a11y.Status"_s;
const QString kProperty = u"ScreenReaderEnabled"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

// A session bus of the test's own, so no other test process can own org.a11y.Bus on it. Its one
// service file makes org.a11y.Bus startable on demand by a stand-in that only leaves a mark (and
// never takes the name), which shows whether anyone asked the bus to start the launcher.
class PrivateBus
{
public:
    PrivateBus()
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
        QFile service(m_dir.filePath(u"services/org.a11y.Bus.service"_s));
        if (!service.open(QIODevice::WriteOnly))
            return;
        service.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/bin/touch "
            + QFile::encodeName(startedMark()) + "\n");
        service.close();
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
