#include "platform/calendar/eds_calendar_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <libecal/libecal.h>

#include <gtest/gtest.h>

// The calendar service's libraries are built without frame pointers: full
// stacks let the leak check see (and the suppression file name) the library
// that keeps an allocation for the life of the process. Read by
// AddressSanitizer at start in sanitizer builds; unused otherwise.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

QDateTime edsZulu(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// A session bus of its own with a temporary home, on which the desktop's
// calendar service is activated on first use: the service writes its files
// under that home, never into the real one. One per test process.
class EdsCalendarStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString path = s_home->path() + u"/"_s + QString::fromLatin1(name).toLower();
            QDir().mkpath(path);
            qputenv(name, (QByteArrayView(name) == "HOME" ? s_home->path() : path).toUtf8());
        }
        s_bus = new QProcess;
        s_bus->setStandardErrorFile(QProcess::nullDevice());
        s_bus->start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        ASSERT_TRUE(s_bus->waitForReadyRead(10'000));
        const QByteArray address = s_bus->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    static void TearDownTestSuite()
    {
        // GLib ends a process whose session bus goes away (SIGTERM) unless told otherwise.
        if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        // The service's daemons leave with the bus.
        s_bus->terminate();
        (void)s_bus->waitForFinished(10'000);
        delete s_bus;
        delete s_home;
    }

    void SetUp() override
    {
        m_store = EdsCalendarStore::connect(m_scheduler);
        ASSERT_TRUE(m_store) << "the calendar service did not answer on the private bus";
        GError *error = nullptr;
        m_registry = e_source_registry_new_sync(nullptr, &error);
        ASSERT_TRUE(m_registry);
        ESource *personal = e_source_registry_ref_builtin_calendar(m_registry);
        m_personalId = QString::fromUtf8(e_source_get_uid(personal));
        m_client = E_CAL_CLIENT(e_cal_client_connect_sync(
            personal, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error));
        g_object_unref(personal);
        ASSERT_TRUE(m_client) << (error ? error->message : "");
    }
    void TearDown() override
    {
        m_store.reset();
        if (m_client)
            g_object_unref(m_client);
        if (m_registry)
            g_object_unref(m_registry);
    }

    // Written through the service's own client library, as a calendar program would.
    void create(const QByteArray &vevent)
    {
        ICalComponent *component = i_cal_component_new_from_string(vevent.constData());
        ASSERT_TRUE(component);
        GError *error = nullptr;
        gchar *uid = nullptr;
        const bool created = e_cal_client_create_object_sync(
            m_client, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
        g_free(uid);
        g_object_unref(component);
        ASSERT_TRUE(created) << (error ? error->message : "");
    }

    static inline QTemporaryDir *s_home = nullptr;
    static inline QProcess *s_bus = nullptr;
    ManualScheduler m_scheduler;
    std::unique_ptr<EdsCalendarStore> m_store;
    ESourceRegistry *m_registry = nullptr;
    ECalClient *m_client = nullptr;
    QString m_personalId;
};

TEST_F(EdsCalendarStoreTest, ReadsExpandedOccurrencesAndReportsChangesOnce)
{
    int reports = 0;
    m_store->setChangeHandler([&] { ++reports; });
    EXPECT_EQ(m_store->access(), CalendarAccess::fullAccess);
    bool listed = false;
    for (const StoreCalendar &calendar : m_store->calendars())
        listed = listed || calendar.id == m_personalId;
    EXPECT_TRUE(listed);

    // A weekly meeting in Berlin across the spring change, one week excluded
    // in New York time; and a meeting with its link in the notes.
    create("BEGIN:VEVENT\r\nUID:eds-weekly\r\nSUMMARY:Planning\r\n"
           "DTSTART;TZID=Europe/Berlin:20250317T090000\r\nDTEND;TZID=Europe/Berlin:20250317T093000\r\n"
           "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE;TZID=America/New_York:20250324T040000\r\n"
           "END:VEVENT\r\n");
    create("BEGIN:VEVENT\r\nUID:eds-call\r\nSUMMARY:Call\r\nDTSTART:20250402T120000Z\r\nDTEND:"
           "20250402T123000Z\r\n"
           "DESCRIPTION:Join https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n");

    const QList<StoreEvent> events =
        m_store->events(edsZulu("2025-03-10T00:00:00Z"), edsZulu("2025-04-20T00:00:00Z"), {m_personalId});
    QStringList seen;
    for (const StoreEvent &event : events)
        seen << event.title + u"@"_s + event.start.toUTC().toString(Qt::ISODate);
    seen.sort();
    EXPECT_EQ(seen,
        (QStringList {u"Call@2025-04-02T12:00:00Z"_s, u"Planning@2025-03-17T08:00:00Z"_s,
            u"Planning@2025-03-31T07:00:00Z"_s, u"Planning@2025-04-07T07:00:00Z"_s,
            u"Planning@2025-04-14T07:00:00Z"_s}));
    for (const StoreEvent &event : events) {
        if (event.title == u"Call"_s) {
            EXPECT_EQ(event.notes, u"Join https://meet.google.com/abc-defg-hij"_s);
        }
    }

    // The writes above reach the live view; they end in one report.
    ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() > 0; }, 15'000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    settle(m_scheduler, EdsCalendarStore::kSettleSeconds + 0.1);
    EXPECT_EQ(reports, 1);
}

} // namespace
} // namespace brevane
