/*
 * Checks the calendar store of the Evolution Data Server client against a running service on a
 * private bus. Test data goes in through the session object, past the store, and is read back
 * through the store, so both directions of a change are seen from the other side. The session is
 * shared by the whole suite while each test connects a store of its own, so items created by one
 * test are still there for the next. Reports of changes hang on a manual scheduler and come only
 * when a test moves its time on.
 */
#include "platform/calendar/eds_calendar_store.h"
#include "platform/calendar/system_calendar_store.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/contacts/vdir_contacts_store.h"
#include "tests/fakes/eds_session.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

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

// The trailing Z matters: without it Qt reads the text as local time, and the result would shift
// with the machine's zone.
QDateTime edsZulu(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The store against the real calendar service on a bus of its own; one
// service per test process, its calendar shared by the tests.
class EdsCalendarStoreTest : public ::testing::Test
{
protected:
    // Made once before the first test and deleted after the last. Since nothing clears the
    // calendar in between, a test that reads a range needs dates of its own: the weekly meeting
    // keeps to March and April, the moved occurrences to May.
    static void SetUpTestSuite() { s_session = new EdsSession; }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so the tests can use m_store
        // without a null check.
        ASSERT_TRUE(s_session->failure().isEmpty()) << qPrintable(s_session->failure());
        m_store = EdsCalendarStore::connect(m_scheduler);
        ASSERT_TRUE(m_store) << "the calendar service did not answer on the private bus";
        m_personalId = s_session->personalCalendarId();
    }

    // The assertion leaves only this helper. A test whose item could not be created is marked as
    // failed but runs on, so later mismatches in it may just follow from this one.
    static void create(const QByteArray &vevent)
    {
        const QString failure = s_session->create(vevent);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }
    static void detach(const QByteArray &vevent)
    {
        const QString failure = s_session->detach(vevent);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }

    static inline EdsSession *s_session = nullptr;
    // Declared before the store that is connected with it, and so destroyed after it.
    ManualScheduler m_scheduler;
    std::unique_ptr<EdsCalendarStore> m_store;
    QString m_personalId;
};

TEST_F(EdsCalendarStoreTest, ReadsExpandedOccurrencesAndReportsChangesOnce)
{
    int reports = 0;
    // Added before anything is created, so that the count takes in the reports of this test's own
    // writes.
    m_store->addChangeHandler([&] { ++reports; });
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

    // The range takes in all five Mondays of the series, 17 March to 14 April, so a week that is
    // absent from the result was left out by its exclusion and not by the range.
    const QList<StoreEvent> events =
        m_store->events(edsZulu("2025-03-10T00:00:00Z"), edsZulu("2025-04-20T00:00:00Z"), {m_personalId});
    QStringList seen;
    for (const StoreEvent &event : events)
        seen << event.title + u"@"_s + event.start.toUTC().toString(Qt::ISODate);
    seen.sort();
    // The exclusion is written as 04:00 in New York, which is 08:00Z on 24 March, the same instant
    // as 09:00 in Berlin; it must be matched by instant and not by its text. The excluded week
    // still counts towards the five, leaving four. Berlin's clocks change on 30 March, so 09:00
    // there is 08:00Z on the 17th and 07:00Z from the 31st on.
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
    ASSERT_TRUE(waitUntil([&] { return m_scheduler.pendingCount() > 0; }, 60'000));
    // One more turn of the event loop lets changes that have arrived meanwhile join the pending
    // report, before the scheduler is taken past the settle time. Moving it on too early could
    // split the two writes into two reports.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    settle(m_scheduler, EdsCalendarStore::kSettleSeconds + 0.1);
    EXPECT_EQ(reports, 1);
}

TEST_F(EdsCalendarStoreTest, ShowsEachDetachedOccurrenceWhereItWasMoved)
{
    // Four weekly series on the Mondays 5, 12 and 19 May 2025 at 10:00 in
    // Berlin (08:00Z); the second Monday of three of them changed on its own.
    auto series = [](const char *uid) {
        // The uid doubles as the title, so an entry in the results names the series it came from.
        return "BEGIN:VEVENT\r\nUID:"_ba + uid + "\r\nSUMMARY:"_ba + uid
            + "\r\nDTSTART;TZID=Europe/Berlin:20250505T100000\r\n"
              "DTEND;TZID=Europe/Berlin:20250505T103000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"_ba;
    };
    // RECURRENCE-ID names the occurrence by its original start, 10:00 on 12 May, whatever the new
    // times are. The added word in the title tells the detached occurrence from those of its
    // series. What is passed as extra must be whole lines with their line ends, or empty.
    auto moved = [](const char *uid, const char *start, const char *end, const char *extra) {
        return "BEGIN:VEVENT\r\nUID:"_ba + uid + "\r\nSUMMARY:"_ba + uid
            + " (moved)\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250512T100000\r\n"
              "DTSTART;TZID=Europe/Berlin:"_ba
            + start + "\r\nDTEND;TZID=Europe/Berlin:"_ba + end + "\r\n"_ba + extra + "END:VEVENT\r\n"_ba;
    };
    // One occurrence moves within its day, one to the day before, one is cancelled where it
    // stands, and the last series stays whole for comparison. Each series is created before its
    // occurrence is detached, since the detached item refers to it.
    create(series("later"));
    detach(moved("later", "20250512T150000", "20250512T160000", ""));
    create(series("earlier"));
    detach(moved("earlier", "20250511T180000", "20250511T183000", ""));
    create(series("cancelled"));
    detach(moved("cancelled", "20250512T100000", "20250512T103000", "STATUS:CANCELLED\r\n"));
    create(series("unchanged"));

    struct Case
    {
        const char *what;
        const char *from;
        const char *to;
        // Kept in sorted order, because the titles found are sorted before the comparison. A space
        // sorts before an at sign, so "earlier (moved)" comes ahead of "earlier".
        QStringList expected;
    };
    // Berlin is two hours ahead of UTC in May, so a day there runs from 22:00Z to 22:00Z. Four
    // series of three make twelve occurrences, less the cancelled one: eleven in the widest range.
    // The last range covers just the old time of the changed occurrences, where a store that kept
    // the original beside the moved one would show too many.
    const Case cases[] = {
        {"the three weeks", "2025-05-04T00:00:00Z", "2025-05-26T00:00:00Z",
            {u"cancelled@2025-05-05T08:00:00Z"_s, u"cancelled@2025-05-19T08:00:00Z"_s,
                u"earlier (moved)@2025-05-11T16:00:00Z"_s, u"earlier@2025-05-05T08:00:00Z"_s,
                u"earlier@2025-05-19T08:00:00Z"_s, u"later (moved)@2025-05-12T13:00:00Z"_s,
                u"later@2025-05-05T08:00:00Z"_s, u"later@2025-05-19T08:00:00Z"_s,
                u"unchanged@2025-05-05T08:00:00Z"_s, u"unchanged@2025-05-12T08:00:00Z"_s,
                u"unchanged@2025-05-19T08:00:00Z"_s}},
        // The day an occurrence moved to holds none of its series' own.
        {"the Sunday it moved to", "2025-05-10T22:00:00Z", "2025-05-11T22:00:00Z",
            {u"earlier (moved)@2025-05-11T16:00:00Z"_s}},
        {"the Monday they moved from", "2025-05-11T22:00:00Z", "2025-05-12T22:00:00Z",
            {u"later (moved)@2025-05-12T13:00:00Z"_s, u"unchanged@2025-05-12T08:00:00Z"_s}},
        {"the hour of the old time only", "2025-05-12T08:00:00Z", "2025-05-12T09:00:00Z",
            {u"unchanged@2025-05-12T08:00:00Z"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<StoreEvent> events = m_store->events(edsZulu(c.from), edsZulu(c.to), {m_personalId});
        QStringList seen;
        QSet<QString> ids;
        for (const StoreEvent &event : events) {
            seen << event.title + u"@"_s + event.start.toUTC().toString(Qt::ISODate);
            ids.insert(event.id);
            // 16:00 in Berlin is 14:00Z. The moved occurrence lasts an hour, not the half hour of
            // its series, so its end has to come from the detached item.
            if (event.title == u"later (moved)"_s) {
                EXPECT_EQ(event.end, edsZulu("2025-05-12T14:00:00Z"));
            }
        }
        seen.sort();
        EXPECT_EQ(seen.join(u"  "_s).toStdString(), c.expected.join(u"  "_s).toStdString());
        // Occurrences of a series have the same uid, so the uid alone would not do as an id.
        EXPECT_EQ(ids.size(), events.size()) << "two occurrences share an identity";
    }
}

// Tasks of the service's own task list: open ones listed by due window, one
// ticked off through the service, one changed underneath refused, a
// recurring one moved on to its next occurrence.
TEST_F(EdsCalendarStoreTest, ListsAndCompletesTasks)
{
    const QString list = s_session->personalTaskListId();
    auto createTask = [](const QByteArray &vtodo) {
        const QString failure = s_session->createTask(vtodo);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    };
    createTask(
        "BEGIN:VTODO\r\nUID:task-timed\r\nSUMMARY:Send report\r\nDUE:20250326T080000Z\r\nEND:VTODO\r\n");
    createTask(
        "BEGIN:VTODO\r\nUID:task-day\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:20250326\r\nEND:VTODO\r\n");
    createTask("BEGIN:VTODO\r\nUID:task-undated\r\nSUMMARY:Someday\r\nEND:VTODO\r\n");
    createTask("BEGIN:VTODO\r\nUID:task-done\r\nSUMMARY:Done\r\nSTATUS:COMPLETED\r\n"
               "DUE:20250320T080000Z\r\nEND:VTODO\r\n");
    createTask("BEGIN:VTODO\r\nUID:task-daily\r\nSUMMARY:Stretch\r\nDTSTART:20250324T070000Z\r\n"
               "DUE:20250324T073000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VTODO\r\n");

    // Each call reads the tasks anew, and that read is also what a later completeReminder is
    // measured against. The map orders them by id, so the checks do not depend on the order of the
    // store. Without a limit, tasks with no due date are included.
    auto byId = [&](const std::optional<QDateTime> &dueBefore) {
        QMap<QString, StoreReminder> found;
        for (const StoreReminder &task : m_store->reminders(dueBefore))
            found.insert(task.id, task);
        return found;
    };
    QMap<QString, StoreReminder> tasks = byId(edsZulu("2025-03-27T00:00:00Z"));
    // The undated task has no place in a due window, and the completed one is left out although it
    // was due earlier.
    EXPECT_EQ(tasks.keys(),
        (QStringList {list + u"/task-daily"_s, list + u"/task-day"_s, list + u"/task-timed"_s}));
    const StoreReminder timed = tasks.value(list + u"/task-timed"_s);
    EXPECT_EQ(timed.title, u"Send report"_s);
    EXPECT_EQ(timed.due, edsZulu("2025-03-26T08:00:00Z"));
    EXPECT_TRUE(timed.hasTime);
    const StoreReminder day = tasks.value(list + u"/task-day"_s);
    // A due date without a time stands for the start of that day in the machine's own zone, not in
    // UTC; hasTime tells it from a task really due at midnight.
    EXPECT_EQ(day.due, QDate(2025, 3, 26).startOfDay(QTimeZone::systemTimeZone()));
    EXPECT_FALSE(day.hasTime);
    EXPECT_TRUE(byId(std::nullopt).contains(list + u"/task-undated"_s));

    const QDateTime now = edsZulu("2025-03-26T09:00:00Z");
    QString error;
    EXPECT_EQ(m_store->completeReminder(timed.id, now, &error), ReminderCompletion::completed)
        << qPrintable(error);
    // Asked of the service itself, so that it shows what was stored and not merely what the store
    // believes.
    const QByteArray stored = s_session->task("task-timed");
    EXPECT_TRUE(stored.contains("STATUS:COMPLETED")) << stored.constData();
    EXPECT_TRUE(stored.contains("PERCENT-COMPLETE:100")) << stored.constData();
    EXPECT_FALSE(byId(std::nullopt).contains(timed.id));

    // Changed by another program since it was read: refused, the change kept.
    const QString failure = s_session->modifyTask("BEGIN:VTODO\r\nUID:task-day\r\nSUMMARY:Water the "
                                                  "plants\r\nDUE;VALUE=DATE:20250326\r\nEND:VTODO\r\n");
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    // No read may come between the outside change and this call: it would make the changed version
    // the one last read, and the completion would then go through.
    EXPECT_EQ(m_store->completeReminder(day.id, now, &error), ReminderCompletion::refused);
    EXPECT_EQ(error, u"the item changed since it was read"_s);
    EXPECT_TRUE(s_session->task("task-day").contains("SUMMARY:Water the plants"));
    EXPECT_FALSE(s_session->task("task-day").contains("STATUS:COMPLETED"));
    EXPECT_EQ(m_store->completeReminder(list + u"/not-there"_s, now, &error), ReminderCompletion::gone);

    // The current occurrence of a recurring task only.
    const QString daily = list + u"/task-daily"_s;
    EXPECT_EQ(m_store->completeReminder(daily, now, &error), ReminderCompletion::completed)
        << qPrintable(error);
    const QMap<QString, StoreReminder> after = byId(std::nullopt);
    ASSERT_TRUE(after.contains(daily));
    // Due on the 24th before, on the 25th now, although the completion is dated the 26th: one call
    // moves the task by a single occurrence and does not jump over those already overdue.
    EXPECT_EQ(after.value(daily).due, edsZulu("2025-03-25T07:30:00Z"));
}

// The stores the application asks for when the service runs and no folder
// holds calendars or address books: the service's, made by the client module,
// which is loaded into the process only now.
TEST_F(EdsCalendarStoreTest, TheSystemStoresReachTheServiceThroughTheClientModule)
{
    const QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const std::unique_ptr<SystemCalendarStore> calendar =
        makeSystemCalendarStore(folders.path(), m_scheduler);
    ASSERT_TRUE(calendar);
    // The cast gives null for any other type, so this says that the store in use is not the folder
    // one.
    EXPECT_FALSE(dynamic_cast<VdirCalendarStore *>(&calendar->currentForTesting()));
    EXPECT_EQ(calendar->access(), CalendarAccess::fullAccess);
    QStringList ids;
    for (const StoreCalendar &c : calendar->calendars())
        ids << c.id;
    EXPECT_TRUE(ids.contains(m_personalId)) << qPrintable(ids.join(u", "_s));

    const std::unique_ptr<ContactsStore> contacts = makeSystemContactsStore(folders.path());
    ASSERT_TRUE(contacts);
    EXPECT_FALSE(dynamic_cast<VdirContactsStore *>(contacts.get()));
    EXPECT_EQ(contacts->access(), ContactsAccess::authorized);
    const ContactsStore::Result read = contacts->contacts();
    EXPECT_FALSE(read.error) << qPrintable(read.error ? read.error->description : QString());

    // Linux lists the files mapped into a process here, which shows that the library was really
    // loaded.
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("/libbrevane-eds.so"));
}

// A module that is missing or is no library leaves the folders, with a log
// line, even though the service runs.
TEST_F(EdsCalendarStoreTest, WithoutAUsableClientModuleTheSystemStoresAreTheFolders)
{
    const QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QString notALibrary = folders.path() + u"/libbrevane-eds.so"_s;
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not a library\n") > 0);
    // Closed before use, so that the text is on disk when the loader opens the file.
    text.close();

    struct Case
    {
        const char *name;
        QString module;
        // Only the beginning of the line is compared, because the text for the file that is no
        // library goes on after the colon.
        QString logLine;
    };
    const QString missing = folders.path() + u"/nowhere/libbrevane-eds.so"_s;
    const Case cases[] = {
        {"missing", missing,
            u"Brevane: the calendar and contacts service client is missing (%1)"_s.arg(missing)},
        {"no library", notALibrary, u"Brevane: the calendar and contacts service client did not load: "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the stores, so that it holds the lines of this case
        // alone.
        const LogCapture log;
        const std::unique_ptr<SystemCalendarStore> calendar =
            makeSystemCalendarStore(folders.path(), m_scheduler, c.module);
        EXPECT_TRUE(dynamic_cast<VdirCalendarStore *>(&calendar->currentForTesting()));
        const std::unique_ptr<ContactsStore> contacts = makeSystemContactsStore(folders.path(), c.module);
        EXPECT_TRUE(dynamic_cast<VdirContactsStore *>(contacts.get()));
        int mentions = 0;
        for (const QString &line : log.lines())
            mentions += line.startsWith(c.logLine);
        // One line from making the calendar store and one from making the contacts store.
        EXPECT_EQ(mentions, 2) << qPrintable(log.lines().join(u"\n"_s));
    }
}

} // namespace
} // namespace brevane
