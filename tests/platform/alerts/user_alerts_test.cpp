/*
 * Checks the alert that is sent to the desktop as a D-Bus Notify call, and the helper that passes
 * a warning to alerts its caller holds only weakly. In the fixture's tests the server and the
 * alerts sit on separate connections to one session bus, so a call has to cross the bus to be
 * recorded. Results are read from two places, the calls the server kept and the lines LogCapture
 * collected. The alert's text must be in the log as soon as showWarning returns, while a failed
 * delivery is reported only after the event loop has run.
 */
#include "platform/alerts/user_alerts.h"
#include "platform/alerts/user_alerts_dbus.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QVariantMap>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A notification server of our own on its own connection to the private test
// bus: it records each Notify call and answers it, or stays silent. Calls
// arrive on the D-Bus thread, hence the lock.
class FakeNotificationServer : public QDBusVirtualObject
{
public:
    explicit FakeNotificationServer(bool answers)
        : m_answers(answers)
    { }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false makes Qt answer with an error itself, and the message is not recorded,
        // so calls() holds nothing but Notify calls.
        if (message.interface() != DBusUserAlerts::kInterface || message.member() != QLatin1String("Notify"))
            return false;
        {
            // The lock covers just the append and is released before the reply is sent.
            QMutexLocker lock(&m_mutex);
            m_calls.append(message);
        }
        if (m_answers)
            connection.send(message.createReply(QVariantList {QVariant::fromValue(uint(42))}));
        // True even when no reply was sent: it tells Qt the message was handled, so no error reply
        // goes out and the caller has to run into its own timeout.
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

    QList<QDBusMessage> calls() const
    {
        // The list is copied under the lock, so the test thread can go through its copy while
        // further calls arrive.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    const bool m_answers;
    mutable QMutex m_mutex;
    QList<QDBusMessage> m_calls;
};

const QString kMessage = QStringLiteral("Brevane couldn't save your settings");
const QString kInformative = QStringLiteral("Writing ai.json failed: No space left on device");
// Must stay in step with the two texts above: the message, then the informative text in
// parentheses.
const QString kLogged =
    QStringLiteral("Brevane alert: Brevane couldn't save your settings (Writing ai.json failed: "
                   "No space left on device)");

// Matches only the start and end of the line, because the error text between the parentheses
// differs with the way the call failed.
bool unansweredLogged(const LogCapture &log)
{
    for (const QString &line : log.lines()) {
        if (line.startsWith(QLatin1String("Brevane alert: no notification service answered ("))
            && line.endsWith(QLatin1String("), so the alert above was not shown")))
            return true;
    }
    return false;
}

class DBusUserAlertsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body but TearDown still runs, with m_server not
        // connected.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus; run through tests/harness/with_services.sh";
        // A named connection, distinct from sessionBus(), has a unique bus name of its own; the
        // tests address the server by that name and need not claim a well-known one.
        m_server =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(m_server.isConnected());
    }

    void TearDown() override
    {
        if (m_server.isConnected())
            m_server.unregisterObject(DBusUserAlerts::kPath);
        // Frees the name, so that the next test's connectToBus opens a new connection instead of
        // getting this one back.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    void serve(FakeNotificationServer *server)
    {
        ASSERT_TRUE(m_server.registerVirtualObject(DBusUserAlerts::kPath, server));
    }

    // QDBusConnection has no default constructor; this is an unconnected placeholder until SetUp
    // assigns the real one.
    QDBusConnection m_server {QString()};
};

TEST_F(DBusUserAlertsTest, PostsACriticalNotificationAndLogsTheText)
{
    FakeNotificationServer server(true);
    serve(&server);
    LogCapture log;
    DBusUserAlerts alerts(QDBusConnection::sessionBus(), m_server.baseService());

    alerts.showWarning(kMessage, kInformative);
    // Checked before any waiting, so the log line cannot depend on the server's answer.
    EXPECT_TRUE(log.contains(kLogged));
    ASSERT_TRUE(waitUntil([&] { return !server.calls().isEmpty(); }, 60000));

    const QDBusMessage call = server.calls().first();
    EXPECT_EQ(call.path(), DBusUserAlerts::kPath);
    // Splits into s, u, s, s, s, as, a{sv} and i, which are the eight arguments checked below.
    EXPECT_EQ(call.signature(), QStringLiteral("susssasa{sv}i"));
    const QVariantList args = call.arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Brevane"));
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[2].toString(), QString());
    EXPECT_EQ(args[3].toString(), kMessage);
    EXPECT_EQ(args[4].toString(), kInformative);
    EXPECT_TRUE(args[5].toStringList().isEmpty());
    // A nested a{sv} arrives still marshalled as a QDBusArgument, so it needs qdbus_cast, unlike
    // the plain string list before it.
    const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
    ASSERT_TRUE(hints.contains(QStringLiteral("urgency")));
    // The type is checked apart from the value because toUInt would also accept a 2 sent as a
    // wider integer.
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).userType(), QMetaType::UChar);
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).toUInt(), 2u);
    EXPECT_EQ(args[7].toInt(), -1);

    // An answered call leaves no complaint behind.
    (void)waitUntil([] { return false; }, 100);
    EXPECT_FALSE(unansweredLogged(log));
}

TEST_F(DBusUserAlertsTest, AMissingOrSilentServiceIsLoggedWithoutBlocking)
{
    FakeNotificationServer silent(false);
    serve(&silent);
    struct Case
    {
        const char *name;
        QString service;
    };
    // The first case fails with an error for the unowned name, the second only when the reply
    // timeout expires.
    const Case cases[] = {
        {"nobody owns the name", QStringLiteral("org.brevane.test.NoNotifications")},
        {"the server never answers", m_server.baseService()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the first case's complaint cannot satisfy the second.
        LogCapture log;
        // A call that waited for its answer would return only with the failure in hand, after
        // the reply timeout at the latest: returned before the event loop ran, nothing of it is
        // known yet, and the time it took is no more than a busy machine's delay.
        constexpr int kReplyTimeoutMs = 2000;
        DBusUserAlerts alerts(QDBusConnection::sessionBus(), c.service, kReplyTimeoutMs);
        QElapsedTimer timer;
        timer.start();
        alerts.showWarning(kMessage, kInformative);
        EXPECT_LT(timer.elapsed(), kReplyTimeoutMs);
        EXPECT_TRUE(log.contains(kLogged));
        EXPECT_FALSE(unansweredLogged(log));
        // Waits up to 10000 ms, five times the reply timeout, which leaves room for a slow
        // machine.
        EXPECT_TRUE(waitUntil([&] { return unansweredLogged(log); }, 5 * kReplyTimeoutMs));
    }
}

TEST(DBusUserAlerts, WithoutABusOnlyTheLogKeepsTheAlert)
{
    LogCapture log;
    DBusUserAlerts alerts(QDBusConnection(QStringLiteral("brevane-never-connected")));
    alerts.showWarning(kMessage, kInformative);
    // Compares the whole log, so order counts too: the second line speaks of the alert "above".
    EXPECT_EQ(log.lines(),
        (QStringList {kLogged,
            QStringLiteral("Brevane alert: no session bus, so the alert "
                           "above was not shown")}));
}

// An alert queued from a store's queue may run after the context that held
// the alerts is gone: it is logged, never shown through a dangling pointer.
TEST(UserAlerts, AWarningReachesTheLentAlertsOnlyWhileTheyLast)
{
    auto recording = std::make_shared<RecordingAlerts>();
    const std::weak_ptr<UserAlerts> lent = recording;
    showWarning(lent, kMessage, kInformative);
    EXPECT_EQ(recording->alerts(), (QList<RecordingAlerts::Alert> {{kMessage, kInformative}}));

    // Drops the test's owning reference, so the weak pointer can no longer be locked.
    recording.reset();
    LogCapture log;
    showWarning(lent, kMessage, kInformative);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane alert, not shown: %1 (%2)").arg(kMessage, kInformative)));
}

} // namespace
} // namespace brevane
