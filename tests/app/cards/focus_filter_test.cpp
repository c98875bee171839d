/*
 * Checks that a Focus filter announces its mode and label on a notification centre and that the
 * applied filter can be read back over D-Bus. The first tests call perform() and displayTitle()
 * directly; the fixture's tests start a FocusFilterService whose callback feeds perform(), so a
 * filter applied over the bus ends in the centre that FilterAnnouncements observes. Reads go
 * straight from the main thread when service and reader share a connection, and from a worker
 * thread when the main thread has to keep serving the call. The bus tests claim one well-known
 * name, so the fixture takes a lock before a service starts and gives it back last.
 */
#include "app/cards/focus_filter.h"
#include "platform/focus/focus_filter_service.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QProcess>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Applied = BrevaneFocusFilter::Applied;

const QString kService = u"com.brevane.FocusFilter"_s;
const QString kPath = u"/com/brevane/FocusFilter"_s;
const QString kInterface = u"com.brevane.FocusFilter1"_s;
// Stops at the opening bracket, so it matches a failure line whatever the reason that follows.
const QString kLogPrefix = u"Brevane: no applied Focus filter ("_s;

// The centre the filters announce on here, as the application's context holds one.
NotificationCenter &announcementCentre()
{
    // Built at first use and shared by the tests of the process, which is why observers here are
    // scoped objects: one left registered would also hear the posts of later tests.
    static NotificationCenter centre;
    return centre;
}

// Every "BrevaneFocusFilterChanged" posted while it lives.
class FilterAnnouncements
{
public:
    const QList<QVariantMap> &received() const { return m_received; }

private:
    QList<QVariantMap> m_received;
    // Declared after m_received so that it is destroyed first: the lambda must not be reachable
    // once the list it appends to is gone. The lambda holds this, so an object of this class has
    // to stay where it was built.
    ObservationToken m_token = announcementCentre().observe(u"BrevaneFocusFilterChanged"_s, nullptr,
        [this](const QVariantMap &info) { m_received.append(info); });
};

TEST(BrevaneFocusFilter, PerformAnnouncesTheModeAndTheLabelAsTyped)
{
    // The labels with outer spaces, a line break or no text at all must come out exactly as they
    // went in; perform() may neither trim them nor put the default "Focus" in place of an empty
    // one.
    const struct
    {
        BrevaneFocusFilter filter;
        QVariantMap announced;
    } rows[] = {
        // A filter added to a Focus without changing anything.
        {BrevaneFocusFilter {}, {{"mode", u"everything"_s}, {"label", u"Focus"_s}}},
        {{TriageModeAppEnum::silent, u"  Sleep \n"_s}, {{"mode", u"silent"_s}, {"label", u"  Sleep \n"_s}}},
        {{TriageModeAppEnum::vipOnly, u""_s}, {{"mode", u"vipOnly"_s}, {"label", u""_s}}},
        {{TriageModeAppEnum::triage, u"Work"_s}, {{"mode", u"triage"_s}, {"label", u"Work"_s}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.filter.label.toStdString());
        // A new observer for each row, so that the count of one below belongs to this row's
        // perform() alone.
        FilterAnnouncements announcements;
        r.filter.perform(announcementCentre());
        ASSERT_EQ(announcements.received().size(), 1); // delivered before perform() returns
        EXPECT_EQ(announcements.received().first(), r.announced);
    }
}

TEST(BrevaneFocusFilter, HowTheFilterIsListed)
{
    // The title is the label, ": " and the mode's text. The label is not trimmed, so " Deep Work "
    // leaves a space before the colon.
    EXPECT_EQ(BrevaneFocusFilter {}.displayTitle(), u"Focus: Everything gets through"_s);
    EXPECT_EQ((BrevaneFocusFilter {TriageModeAppEnum::vipOnly, u"Work"_s}.displayTitle()),
        u"Work: VIPs and codes only"_s);
    EXPECT_EQ((BrevaneFocusFilter {TriageModeAppEnum::triage, u" Deep Work "_s}.displayTitle()),
        u" Deep Work : VIPs, codes, and anything urgent"_s);
    EXPECT_EQ((BrevaneFocusFilter {TriageModeAppEnum::silent, u"Sleep"_s}.displayTitle()),
        u"Sleep: Nothing gets through"_s);

    EXPECT_EQ(BrevaneFocusFilter::kTitle, u"Choose what Brevane lets through");
    EXPECT_EQ(BrevaneFocusFilter::kModeParameter.title, u"Let through");
    EXPECT_EQ(
        BrevaneFocusFilter::kModeParameter.description, u"What Brevane surfaces while this Focus is on.");
    EXPECT_EQ(BrevaneFocusFilter::kLabelParameter.title, u"Focus name");
    EXPECT_EQ(BrevaneFocusFilter::kLabelParameter.description,
        u"Name this Focus so Brevane can tell your modes apart, for example Work or Sleep.");
}

// Stands in for another implementation of the service that answers Current as it likes.
class ScriptedService : public QDBusVirtualObject
{
public:
    // Becomes the arguments of the reply, one D-Bus value per element: {true, "vipOnly", "Work"}
    // travels with the signature bss, {"silent"} with s.
    QVariantList answer;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // False tells QtDBus that the message was not handled here, so other calls to the path are
        // not answered with the script.
        if (message.interface() != kInterface || message.member() != u"Current"_s)
            return false;
        return connection.send(message.createReply(answer));
    }
};

// Over the private session bus the test harness starts; skipped without one.
class FocusFilterOverTheBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under tests/harness/with_services.sh)";
        // A bus name has one primary owner, so two test processes on the same bus must not run
        // their services at the same time.
        m_lock = std::make_unique<SessionBusLock>(u"com.brevane.test.FocusFilterLock"_s);
        ASSERT_TRUE(m_lock->acquired());
    }

    void TearDown() override
    {
        // The service goes while its connection is still open, and the lock goes last, when the
        // name is free for the next holder. This also runs after a skip or a failed SetUp(), where
        // the pointers are null and reset() does nothing.
        m_service.reset();
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_lock.reset();
    }

    // The service as the application runs it: on the session-bus connection, announcing through
    // the filter's perform().
    FocusFilterService &startService(const QDBusConnection &connection = QDBusConnection::sessionBus())
    {
        m_service = std::make_unique<FocusFilterService>(
            [](TriageModeAppEnum mode, const QString &label) {
                BrevaneFocusFilter {mode, label}.perform(announcementCentre());
            },
            connection);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(m_service->start());
        return *m_service;
    }

    QDBusConnection privateConnection(const QString &name)
    {
        // Remembered because a named connection stays open in QtDBus until disconnectFromBus() is
        // called, which TearDown() does.
        m_connections << name;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    // readCurrent() from a worker thread while this one keeps the event loop (and so the service
    // living here) running: the call has to travel through the bus daemon.
    static std::optional<Applied> readCurrentFromAnotherThread()
    {
        // A plain variable is enough: the worker writes it before it ends, and this thread reads
        // it only after join(). The atomic flag serves the wait alone.
        std::optional<Applied> result;
        std::atomic<bool> done = false;
        std::thread reader([&] {
            result = BrevaneFocusFilter::readCurrent();
            done = true;
        });
        const bool finished = waitUntil([&] { return done.load(); }, 10000);
        // Joined even when the wait ran out, since the thread refers to the locals above and a
        // std::thread still joinable at destruction ends the process.
        reader.join();
        EXPECT_TRUE(finished);
        return result;
    }

    static int loggedFailures(const LogCapture &log)
    {
        int count = 0;
        for (const QString &line : log.lines())
            count += line.startsWith(kLogPrefix) ? 1 : 0;
        return count;
    }

    std::unique_ptr<SessionBusLock> m_lock;
    std::unique_ptr<FocusFilterService> m_service;
    QStringList m_connections;
};

TEST_F(FocusFilterOverTheBus, AScriptAppliesAFilterAndTheAppReadsIt)
{
    startService();
    FilterAnnouncements announcements;
    QProcess gdbus;
    gdbus.start(u"gdbus"_s,
        {u"call"_s, u"--session"_s, u"--dest"_s, kService, u"--object-path"_s, kPath, u"--method"_s,
            kInterface + u".Apply"_s, u"silent"_s, u" Sleep "_s});
    // waitUntil() and not QProcess::waitForFinished(): the service lives in this thread, so its
    // event loop has to run for gdbus to get an answer at all.
    ASSERT_TRUE(waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();

    ASSERT_EQ(announcements.received().size(), 1);
    EXPECT_EQ(
        announcements.received().first(), (QVariantMap {{"mode", u"silent"_s}, {"label", u" Sleep "_s}}));
    // In the application the service answers on the same connection, without a round trip.
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), (Applied {TriageMode::silent, u" Sleep "_s}));

    m_service->clear();
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    EXPECT_EQ(announcements.received().size(), 1); // clearing announces no filter
}

TEST_F(FocusFilterOverTheBus, ReadsThroughTheBusFromAnotherProcessOrThread)
{
    // A connection of its own makes the service a different peer from the shared session-bus
    // connection, so the answer cannot be given locally.
    FocusFilterService &service = startService(privateConnection(u"focus-service"_s));
    service.apply(TriageModeAppEnum::vipOnly, u"Work"_s);
    EXPECT_EQ(readCurrentFromAnotherThread(), (Applied {TriageMode::vipOnly, u"Work"_s}));
    service.clear();
    EXPECT_EQ(readCurrentFromAnotherThread(), std::nullopt);
}

TEST_F(FocusFilterOverTheBus, AnswersOfAnotherServiceAreReadSafely)
{
    QDBusConnection connection = privateConnection(u"scripted-service"_s);
    ScriptedService scripted;
    // The object is registered before the name, so nobody can find the name on the bus and no
    // object behind it.
    ASSERT_TRUE(connection.registerVirtualObject(kPath, &scripted));
    ASSERT_TRUE(connection.registerService(kService));
    LogCapture log;

    // An unknown mode falls back to everything but keeps its label and counts as a success, so
    // nothing is logged. A first value of false discards the mode and label sent with it. The "s"
    // in the last line is the signature of a reply holding a single string.
    const struct
    {
        const char *name;
        QVariantList answer;
        std::optional<Applied> read;
        QString logged;
    } rows[] = {
        {"known mode", {true, u"vipOnly"_s, u"Work"_s}, Applied {TriageMode::vipOnly, u"Work"_s}, {}},
        {"mode of a later version", {true, u"focus"_s, u"Gym"_s}, Applied {TriageMode::everything, u"Gym"_s},
            {}},
        {"nothing applied", {false, u"silent"_s, u"Sleep"_s}, std::nullopt,
            kLogPrefix + u"no filter is applied)"_s},
        {"answer of another shape", {u"silent"_s}, std::nullopt,
            kLogPrefix + u"unexpected answer of type \"s\")"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The last two rows fail for different reasons, so the rule that a repeated failure is
        // logged once does not hide the second of them.
        log.clear();
        scripted.answer = r.answer;
        EXPECT_EQ(readCurrentFromAnotherThread(), r.read);
        EXPECT_EQ(log.lines(), r.logged.isEmpty() ? QStringList() : QStringList {r.logged});
    }
    // The connection stays open until TearDown(), longer than the local object that answers on it,
    // so both registrations end here.
    connection.unregisterService(kService);
    connection.unregisterObject(kPath);
}

TEST_F(FocusFilterOverTheBus, EachDistinctFailureIsLoggedOnce)
{
    FocusFilterService &service = startService();
    service.apply(TriageModeAppEnum::triage, u"Work"_s);
    // What was last logged outlives a single call, so a failure left by an earlier test could
    // otherwise swallow the first line expected here.
    ASSERT_TRUE(BrevaneFocusFilter::readCurrent()); // starts from a success: nothing remembered
    LogCapture log;
    const QString nothingApplied = kLogPrefix + u"no filter is applied)"_s;

    service.clear();
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    EXPECT_EQ(log.count(nothingApplied), 1);

    service.apply(TriageModeAppEnum::silent, u"Sleep"_s);
    EXPECT_TRUE(BrevaneFocusFilter::readCurrent());
    service.clear();
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    EXPECT_EQ(log.count(nothingApplied), 2); // after a success the same failure counts again

    // A different failure, logged at once and then only once: nobody answers for the name.
    ASSERT_TRUE(service.stop());
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    // Two lines for "no filter is applied" and one for the missing service; the second read after
    // stop() adds none.
    EXPECT_EQ(loggedFailures(log), 3);
    EXPECT_TRUE(log.lines().last().contains(kService)) << log.lines().last().toStdString();

    ASSERT_TRUE(service.start());
    EXPECT_EQ(BrevaneFocusFilter::readCurrent(), std::nullopt);
    // No success lies between, yet the line appears again: only the latest failure is remembered,
    // and that was the missing service. Hence three lines of this kind and four in all.
    EXPECT_EQ(log.count(nothingApplied), 3);
    EXPECT_EQ(loggedFailures(log), 4);
}

} // namespace
} // namespace brevane
