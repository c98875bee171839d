/*
 * Exercises FocusFilterService from both sides: through real D-Bus calls, and through the callback
 * it is given and its own accessors. In the fixture both ends live in the test process, so call()
 * sends from the peer connection and keeps the event loop turning until the service has replied.
 * What the service performs lands in m_performed, and the tests hold that against the reply to
 * Current, against current() and against the Changed signals. Each test starts the service itself.
 * The last test does without the fixture and uses a bus daemon of its own, because it stops that
 * daemon.
 */
#include "platform/focus/focus_filter_service.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/dbus_signal_recorder.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/mock_system_bus.h"
#include "tests/fakes/session_bus_lock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Written out as literals, so the tests address the service as an outside client would, and
// renaming any of the three on the service's side makes the calls here fail.
const QString kService = u"com.brevane.FocusFilter"_s;
const QString kPath = u"/com/brevane/FocusFilter"_s;
const QString kInterface = u"com.brevane.FocusFilter1"_s;

// The service registered on a connection of its own and a separate peer calling it, both over the
// private session bus the test harness starts; every call really crosses the bus. Skipped without
// one.
class FocusFilterServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns before anything is made. TearDown still runs then, and resetting the
        // empty pointers there does nothing.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under tests/harness/with_services.sh)";
        // Taken before the service exists and given up last in TearDown, so the lock covers the
        // whole time in which a test can hold the service's bus name.
        m_lock = std::make_unique<SessionBusLock>(u"com.brevane.test.FocusFilterLock"_s);
        ASSERT_TRUE(m_lock->acquired());
        m_serviceBus = std::make_unique<BusConnection>(QDBusConnection::SessionBus, u"focus-service"_s);
        m_peer = std::make_unique<BusConnection>(QDBusConnection::SessionBus, u"focus-peer"_s);
        ASSERT_TRUE((*m_serviceBus)->isConnected());
        ASSERT_TRUE((*m_peer)->isConnected());
        // Only constructed here: nothing is on the bus until a test calls start(). The callback
        // writes into the fixture, and of the two stars one goes through the unique_ptr and the
        // other through BusConnection to the connection itself.
        m_service = std::make_unique<FocusFilterService>(
            [this](TriageModeAppEnum mode, const QString &label) { m_performed.emplace_back(mode, label); },
            **m_serviceBus);
    }

    void TearDown() override
    {
        // The reverse of the order in SetUp: the service works on m_serviceBus, so it has to go
        // while that connection still exists.
        m_service.reset();
        m_peer.reset();
        m_serviceBus.reset();
        m_lock.reset();
    }

    // A call from the peer; the event loop runs meanwhile, so the service can answer.
    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        message.setArguments(arguments);
        // A blocking call would keep this thread from running the service that is to answer it.
        // The call gives up after 60 s and the wait after 61 s, so a missing reply shows up as the
        // call's own error and not as an unfinished call.
        QDBusPendingCall pending = (*m_peer)->asyncCall(message, 60000);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 61000));
        return pending.reply();
    }

    // The three values that Current returns and Changed carries, in their order on the bus.
    // Nothing applied is false with two empty strings; a null QString passed here compares equal
    // to an empty one.
    static QVariantList answer(bool applied, const QString &mode, const QString &label)
    {
        return {applied, mode, label};
    }

    std::unique_ptr<SessionBusLock> m_lock;
    std::unique_ptr<BusConnection> m_serviceBus;
    std::unique_ptr<BusConnection> m_peer;
    std::unique_ptr<FocusFilterService> m_service;
    // Grows over a whole test and is not emptied between calls, so the sizes checked are running
    // totals.
    std::vector<std::pair<TriageModeAppEnum, QString>> m_performed;
};

TEST_F(FocusFilterServiceTest, ApplyClearAndCurrentOverTheBus)
{
    ASSERT_TRUE(m_service->start());
    // Connected before the first Apply, because a signal sent before the peer listens is not
    // delivered later.
    DBusSignalRecorder changed(**m_peer, kService, kPath, kInterface, u"Changed"_s);
    ASSERT_TRUE(changed.connected());

    EXPECT_EQ(call(u"Current"_s).arguments(), answer(false, {}, {}));

    const QDBusMessage applied = call(u"Apply"_s, {u"silent"_s, u" Sleep "_s});
    ASSERT_EQ(applied.type(), QDBusMessage::ReplyMessage) << applied.errorMessage().toStdString();
    // The spaces around the label are kept: it reaches the callback, the bus reply and current()
    // exactly as it was sent.
    EXPECT_EQ(m_performed, (decltype(m_performed) {{TriageModeAppEnum::silent, u" Sleep "_s}}));
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(true, u"silent"_s, u" Sleep "_s));
    EXPECT_EQ(m_service->current(), (FocusFilterService::Applied {TriageModeAppEnum::silent, u" Sleep "_s}));

    // The desktop may apply the same filter again: it is performed again, but nothing changed.
    call(u"Apply"_s, {u"silent"_s, u" Sleep "_s});
    EXPECT_EQ(m_performed.size(), 2u);
    call(u"Apply"_s, {u"vipOnly"_s, u""_s});
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(true, u"vipOnly"_s, u""_s));

    // Clearing performs nothing: no Focus means no filter, which readers see as nothing applied.
    EXPECT_EQ(call(u"Clear"_s).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(false, {}, {}));
    call(u"Clear"_s);
    // Three Apply calls were made, the repeated one included; the two Clear calls and the reads
    // add nothing.
    EXPECT_EQ(m_performed.size(), 3u);
    EXPECT_EQ(m_service->current(), std::nullopt);

    // Five calls that could change the state give three signals: the second identical Apply and
    // the second Clear send none. Signals arrive through the event loop, so the test waits for
    // three and then compares the whole list, which also fixes their order.
    ASSERT_TRUE(waitUntil([&] { return changed.received().size() >= 3; }));
    EXPECT_EQ(changed.received(),
        (QList<QVariantList> {answer(true, u"silent"_s, u" Sleep "_s), answer(true, u"vipOnly"_s, u""_s),
            answer(false, {}, {})}));
}

TEST_F(FocusFilterServiceTest, AnUnknownModeIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(m_service->start());
    // Gives the refusals below something to leave intact: with nothing applied, a refusal that
    // wrongly cleared the state would go unnoticed.
    call(u"Apply"_s, {u"triage"_s, u"Work"_s});
    // Near misses of the accepted names as well as foreign ones: wrong capital, added hyphen,
    // leading space, empty. Mode names are matched exactly, with no trimming or folding of case.
    for (const QString &mode : {u"Silent"_s, u"vip-only"_s, u" triage"_s, u""_s, u"dnd"_s}) {
        SCOPED_TRACE(mode.toStdString());
        const QDBusMessage refused = call(u"Apply"_s, {mode, u"Sleep"_s});
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(refused.errorName(), u"com.brevane.FocusFilter.Error.InvalidMode"_s);
    }
    // Arguments of the wrong type are the bus's business, refused before they reach the service.
    EXPECT_EQ(call(u"Apply"_s, {3, u"Sleep"_s}).type(), QDBusMessage::ErrorMessage);
    // Of seven Apply calls only the first was performed.
    EXPECT_EQ(m_performed.size(), 1u);
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(true, u"triage"_s, u"Work"_s));
}

TEST_F(FocusFilterServiceTest, ALabelLongerThanAFocusNameIsRefusedAndEveryClearIsAnnounced)
{
    ASSERT_TRUE(m_service->start());
    int cleared = 0;
    // Counts the service's own signal inside the process, which is separate from the Changed
    // signal on the bus.
    QObject::connect(m_service.get(), &FocusFilterService::cleared, [&] { ++cleared; });
    // 64 characters as a person sees them pass, though each flag is four UTF-16 units.
    const QString flags = QString(u"\U0001F1E9\U0001F1EA"_s).repeated(64);
    EXPECT_EQ(call(u"Apply"_s, {u"triage"_s, flags}).type(), QDBusMessage::ReplyMessage);
    // One over the limit in plain letters, one over it as 64 flags and a letter, and a label of
    // 1,048,576 characters, which must get the same error reply as the others.
    for (const QString &label : {QString(65, u'x'), flags + u"x"_s, QString(1024 * 1024, u'x')}) {
        SCOPED_TRACE(label.size());
        const QDBusMessage refused = call(u"Apply"_s, {u"silent"_s, label});
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(refused.errorName(), u"com.brevane.FocusFilter.Error.InvalidLabel"_s);
    }
    EXPECT_EQ(m_performed.size(), 1u);
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(true, u"triage"_s, flags));

    // A Clear with nothing applied (the application restarted meanwhile) is still the Focus ending.
    call(u"Clear"_s);
    call(u"Clear"_s);
    // The first Clear ends the applied filter and the second finds nothing applied, yet both
    // count. Changed behaves differently: in the first test two Clear calls send it once.
    EXPECT_EQ(cleared, 2);
}

TEST_F(FocusFilterServiceTest, AScriptAppliesWithDbusSend)
{
    ASSERT_TRUE(m_service->start());
    auto dbusSend = [](const QStringList &arguments) {
        // Held by pointer because a QProcess can be neither copied nor moved, and the caller still
        // needs it for the exit code and the error output.
        auto process = std::make_unique<QProcess>();
        process->start(u"dbus-send"_s,
            QStringList {u"--session"_s, u"--print-reply"_s, u"--dest="_s + kService, kPath} + arguments);
        // QProcess::waitForFinished would block this thread, and with it the service that
        // dbus-send is waiting for. waitUntil lets the service answer in the meantime.
        EXPECT_TRUE(waitUntil([&] { return process->state() == QProcess::NotRunning; }, 60000));
        return process;
    };
    // The prefix gives dbus-send the type of each argument. No shell is involved, so the space in
    // the label needs no quoting.
    const auto applied = dbusSend({kInterface + u".Apply"_s, u"string:vipOnly"_s, u"string:Deep Work"_s});
    EXPECT_EQ(applied->exitCode(), 0) << applied->readAllStandardError().toStdString();
    EXPECT_EQ(m_performed, (decltype(m_performed) {{TriageModeAppEnum::vipOnly, u"Deep Work"_s}}));

    const auto refused = dbusSend({kInterface + u".Apply"_s, u"string:quiet"_s, u"string:Deep Work"_s});
    // An error reply makes dbus-send fail and print the error's name, so a script can tell a
    // refusal from the exit code alone.
    EXPECT_NE(refused->exitCode(), 0);
    EXPECT_TRUE(refused->readAllStandardError().contains("com.brevane.FocusFilter.Error.InvalidMode"));
    EXPECT_EQ(m_performed.size(), 1u);
}

TEST_F(FocusFilterServiceTest, OneServicePerSessionAndStopGivesTheNameBack)
{
    ASSERT_TRUE(m_service->start());
    ASSERT_TRUE(m_service->start()); // already running
    // The bus gives names to connections, so the rival needs one of its own; the connection that
    // already owns the name would not be turned away.
    BusConnection otherBus(QDBusConnection::SessionBus, u"focus-other"_s);
    int otherPerformed = 0;
    FocusFilterService other([&](TriageModeAppEnum, const QString &) { ++otherPerformed; }, *otherBus);
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(other.isStarted());
    EXPECT_TRUE(otherBus->objectRegisteredAt(kPath) == nullptr); // nothing left half-registered

    call(u"Apply"_s, {u"triage"_s, u"Work"_s});
    EXPECT_EQ(m_performed.size(), 1u);
    EXPECT_EQ(otherPerformed, 0);

    // Returns true when it stopped a running service and false when there was nothing to stop.
    EXPECT_TRUE(m_service->stop());
    EXPECT_FALSE(m_service->stop());
    EXPECT_EQ(call(u"Current"_s).type(), QDBusMessage::ErrorMessage); // no one answers now
    // Stopping takes the service off the bus but does not forget the filter it had applied.
    EXPECT_EQ(m_service->current(), (FocusFilterService::Applied {TriageModeAppEnum::triage, u"Work"_s}));

    ASSERT_TRUE(other.start());
    // The name has moved to the other service, which keeps a state of its own: the Work filter was
    // applied to the first one only.
    EXPECT_EQ(call(u"Current"_s).arguments(), answer(false, {}, {}));
}

TEST_F(FocusFilterServiceTest, TheBusSeesTheInterfaceAsDocumented)
{
    ASSERT_TRUE(m_service->start());
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
    // Sent by hand because call() is tied to the service's own interface, while introspection
    // belongs to a standard one.
    QDBusPendingCall pending = (*m_peer)->asyncCall(introspect, 5000);
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    const QString xml = pending.reply().arguments().value(0).toString();
    // Removes the white space between tags so that indentation does not matter. It works on a
    // copy, since replace() changes the string in place and the failure message shows the
    // original.
    const QString squeezed = QString(xml).replace(QRegularExpression(u">\\s+<"_s), u"><"_s);
    for (const QString &expected :
        {
            // Argument names, types and order are all compared. The flag is unnamed as the first
            // result of Current, but is called applied in Changed.
            u"<interface name=\"com.brevane.FocusFilter1\">"_s,
            u"<method name=\"Apply\"><arg name=\"mode\" type=\"s\" direction=\"in\"/><arg name=\"label\" type=\"s\" direction=\"in\"/></method>"_s,
            u"<method name=\"Clear\"></method>"_s,
            u"<method name=\"Current\"><arg type=\"b\" direction=\"out\"/><arg name=\"mode\" type=\"s\" direction=\"out\"/><arg name=\"label\" type=\"s\" direction=\"out\"/></method>"_s,
            u"<signal name=\"Changed\"><arg name=\"applied\" type=\"b\" direction=\"out\"/><arg name=\"mode\" type=\"s\" direction=\"out\"/><arg name=\"label\" type=\"s\" direction=\"out\"/></signal>"_s,
        }) {
        EXPECT_TRUE(squeezed.contains(expected)) << expected.toStdString() << "\nin\n" << xml.toStdString();
    }
}

// At quit the service goes while the bus may be slow to answer (here: a bus daemon that is stopped).
TEST(FocusFilterServiceOnAStalledBus, GoesWithoutWaitingForTheBus)
{
    if (const QString missing = MockSystemBus::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // A separate daemon, because stopping the one behind the session bus would stall whatever else
    // is using it.
    MockSystemBus bus;
    ASSERT_TRUE(bus.start());
    BusConnection connection(bus.address(), u"focus-stalled"_s);
    // An empty callback will do, since nothing calls Apply here. The service has to be started
    // before the daemon is stopped, as claiming the name needs an answer.
    auto service = std::make_unique<FocusFilterService>(FocusFilterService::Perform {}, *connection);
    ASSERT_TRUE(service->start());
    const auto daemon = pid_t(bus.daemonProcessId());
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    // Declared after the bus and the connection, so it runs before they are destroyed, and also
    // when a check returns early. A stopped process acts on an ordinary request to end only once
    // it is continued.
    const auto resume = qScopeGuard([daemon] { ::kill(daemon, SIGCONT); });

    QElapsedTimer clock;
    clock.start();
    service.reset();
    // A call that waits for the stopped daemon's answer would hold this up for the bus's whole call
    // timeout (25 s); handing the name back without waiting takes no time even on a busy machine.
    EXPECT_LT(clock.elapsed(), 15000);
}

} // namespace
} // namespace brevane
