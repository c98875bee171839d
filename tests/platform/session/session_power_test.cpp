/*
 * Checks that logind's D-Bus signals become the application's power-off and wake events.
 * MockLogind starts a private bus, puts a mocked logind on it and hands its connection to the
 * object under test. Each emit() asks the mock to send one signal, which travels back over the bus
 * and raises a counter in the test. Delivery is asynchronous, so the counters are read through
 * waitUntil. A second case covers a bus that cannot be reached.
 */
#include "platform/session/session_power.h"
#include "platform/session/session_power_logind.h"
#include "tests/fakes/main_queue_pump.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The Python that carries python-dbusmock (Debian's, not whatever python3 comes first on PATH).
const QString kPython = u"/usr/bin/python3"_s;

// A private system bus with python-dbusmock's logind on it: the machine's own logind is never
// asked, and the test makes logind say what a real one says before a shutdown and after a wake.
class MockLogind
{
public:
    MockLogind()
    {
        // The session configuration lets an ordinary user own org.freedesktop.login1. The address
        // printed on standard output is the only way to learn where this bus listens.
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!m_daemon.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_address);
        m_mock.setProcessEnvironment(environment);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(kPython, {u"-m"_s, u"dbusmock"_s, u"--system"_s, u"--template"_s, u"logind"_s});
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, u"mock-system"_s));
        // Starting the mock does not mean it owns its name yet, so the name is polled for up to 20
        // s.
        m_up = m_bus->isConnected()
            && waitUntil(
                [this] {
                    return m_bus->interface()->isServiceRegistered(u"org.freedesktop.login1"_s).value();
                },
                20000);
    }
    ~MockLogind()
    {
        // The handle goes before its named connection is closed, and the mock stops before the
        // daemon it is connected to.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(u"mock-system"_s);
        for (QProcess *process : {&m_mock, &m_daemon}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    Q_DISABLE_COPY_MOVE(MockLogind)

    [[nodiscard]] bool isUp() const { return m_up; }
    // m_bus stays null if the daemon printed no address, so check isUp() first.
    [[nodiscard]] QDBusConnection &bus() { return *m_bus; }

    bool emit(const QString &signal, bool value)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s,
            u"/org/freedesktop/login1"_s, u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s);
        // EmitSignal takes the arguments as an array of variants, hence the bool inside a
        // QDBusVariant inside a list.
        call.setArguments({u"org.freedesktop.login1.Manager"_s, signal, u"b"_s,
            QVariant::fromValue(QVariantList {QVariant::fromValue(QDBusVariant(value))})});
        return m_bus->call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_up = false;
};

bool hasDbusmock()
{
    QProcess probe;
    probe.start(kPython, {u"-c"_s, u"import dbusmock"_s});
    return probe.waitForFinished(10000) && probe.exitCode() == 0;
}

TEST(SessionPowerTest, LogindsShutdownAndWakeReachTheApplicationAndNothingElseDoes)
{
    if (!QFileInfo::exists(kPython) || !hasDbusmock())
        GTEST_SKIP() << "python3-dbusmock is not installed";
    MockLogind logind;
    ASSERT_TRUE(logind.isUp()) << "the mock logind did not come up on the private system bus";
    // Declared after logind, so it is destroyed while the mock's connection still exists.
    const std::unique_ptr<SessionPower> power = makeLogindSessionPower(logind.bus());
    ASSERT_TRUE(static_cast<LogindSessionPower &>(*power).isListening());
    int powerOffs = 0;
    int wakes = 0;
    QObject::connect(power.get(), &SessionPower::aboutToPowerOff, [&] { ++powerOffs; });
    QObject::connect(power.get(), &SessionPower::woke, [&] { ++wakes; });

    // Going to sleep and a cancelled shutdown are not events of ours.
    ASSERT_TRUE(logind.emit(u"PrepareForSleep"_s, true));
    ASSERT_TRUE(logind.emit(u"PrepareForShutdown"_s, false));
    // PrepareForSleep carries true before sleep and false after it, so this one is the wake.
    ASSERT_TRUE(logind.emit(u"PrepareForSleep"_s, false));
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }, 5000));
    ASSERT_TRUE(logind.emit(u"PrepareForShutdown"_s, true));
    ASSERT_TRUE(waitUntil([&] { return powerOffs == 1; }, 5000));
    // Signals from one sender arrive in order, so the two ignored ones came before the wake; had
    // either been counted, a total would be 2.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(powerOffs, 1);
}

TEST(SessionPowerTest, WithoutASystemBusNothingIsReported)
{
    const QDBusConnection none = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"no-bus"_s);
    const std::unique_ptr<SessionPower> power = makeLogindSessionPower(none);
    EXPECT_FALSE(static_cast<LogindSessionPower &>(*power).isListening());
    QDBusConnection::disconnectFromBus(u"no-bus"_s);
}

} // namespace
} // namespace brevane
