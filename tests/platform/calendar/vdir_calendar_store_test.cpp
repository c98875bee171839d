#include "platform/calendar/ical_fields.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/todoman_runner.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Expected times are given in UTC throughout, so that an error in a zone or a clock change shows
// up as a different instant.
QDateTime zulu(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The body is put in as it is, so it has to be whole lines, each with its own line end.
QByteArray calendarText(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

class VdirCalendarStoreTest : public ::testing::Test
{
protected:
    // Missing folders are made on the way and an existing file is replaced. The file is closed
    // when the function returns, so a store that reads next finds all of it. A failed assertion
    // ends this helper but not the test that called it.
    void write(const QString &relative, const QByteArray &text)
    {
        const QString path = m_dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    // Nothing makes this folder up front: it comes into being with the first file written below
    // it. The test of a store with nothing set up relies on that.
    QString root() const { return m_dir.path() + u"/calendars"_s; }

    QTemporaryDir m_dir;
    ManualScheduler m_scheduler;
};

// The weekly 09:00 meeting of a Berlin calendar across the spring clock
// change: one week excluded in New York time, one moved, one cancelled.
const QByteArray kWeekly =
    calendarText("BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Planning\r\n"
                 "DTSTART;TZID=Europe/Berlin:20250317T090000\r\nDTEND;TZID=Europe/Berlin:20250317T093000\r\n"
                 "RRULE:FREQ=WEEKLY;COUNT=6\r\n"
                 "EXDATE;TZID=America/New_York:20250324T040000\r\n"
                 "LOCATION:https://meet.google.com/abc-defg-hij\r\n"
                 "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org\r\n"
                 "END:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Planning (moved)\r\n"
                 "RECURRENCE-ID;TZID=Europe/Berlin:20250331T090000\r\n"
                 "DTSTART;TZID=Europe/Berlin:20250331T110000\r\nDTEND;TZID=Europe/Berlin:20250331T113000\r\n"
                 "END:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Planning\r\nSTATUS:CANCELLED\r\n"
                 "RECURRENCE-ID;TZID=Europe/Berlin:20250407T090000\r\n"
                 "DTSTART;TZID=Europe/Berlin:20250407T090000\r\nDTEND;TZID=Europe/Berlin:20250407T093000\r\n"
                 "END:VEVENT\r\n");

// A zone the system's database does not know by this name: its own rules apply.
const QByteArray kOwnZone =
    calendarText("BEGIN:VTIMEZONE\r\nTZID:Office Time\r\n"
                 "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                 "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                 "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                 "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                 "BEGIN:VEVENT\r\nUID:own-zone\r\nSUMMARY:Summer review\r\n"
                 "DTSTART;TZID=Office Time:20250401T100000\r\nDURATION:PT45M\r\nEND:VEVENT\r\n");

// The first event has neither a Z nor a zone, so it means 07:00 wherever the reader is. The second
// has dates only, and its end date is exclusive: from the 29th to the 31st covers the 29th and
// 30th of March.
const QByteArray kFloatingAndAllDay =
    calendarText("BEGIN:VEVENT\r\nUID:floating\r\nSUMMARY:Gym\r\nDTSTART:20250402T070000\r\nDTEND:"
                 "20250402T080000\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:trip\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:20250329\r\nDTEND;VALUE="
                 "DATE:20250331\r\nEND:VEVENT\r\n");

// With no UID and an empty title, the only things left to tell this event by are its file and its
// start. Other tests use it as a small valid item.
const QByteArray kNoUid = calendarText(
    "BEGIN:VEVENT\r\nSUMMARY:\r\nDTSTART:20250402T120000Z\r\nDTEND:20250402T130000Z\r\nEND:VEVENT\r\n");

TEST_F(VdirCalendarStoreTest, FoldersBecomeCalendarsAndAccessFollowsTheRoot)
{
    // Nothing set up yet is no refusal: no calendars, and a word on where they come from.
    VdirCalendarStore missing(root(), m_scheduler);
    EXPECT_EQ(missing.access(), CalendarAccess::fullAccess);
    EXPECT_TRUE(missing.calendars().isEmpty());
    EXPECT_TRUE(missing.events(zulu("2025-04-01T00:00:00Z"), zulu("2025-04-03T00:00:00Z"), {u"personal"_s})
                    .isEmpty());
    EXPECT_TRUE(missing.reminders(std::nullopt).isEmpty());
    EXPECT_TRUE(missing.noCalendarsHint().contains(u"khal or vdirsyncer folder ("_s + root()))
        << qPrintable(missing.noCalendarsHint());

    write(u"calendars/personal/displayname"_s, "Personal\n");
    // The file has the opacity last while the store's value has it first, so #FF000080 becomes
    // 0x80ff0000. The other calendar's colour has no opacity and counts as fully opaque: #00ff00
    // becomes 0xff00ff00. The line end here must not spoil the reading.
    write(u"calendars/personal/color"_s, "#FF000080\n");
    write(u"calendars/personal/a.ics"_s, kNoUid);
    write(u"calendars/acct/work/displayname"_s, "Work");
    write(u"calendars/acct/work/color"_s, "#00ff00");
    // A folder holding neither items nor a name or colour is no calendar, and must not be listed.
    write(u"calendars/acct/nothing-here/readme.txt"_s, "x");
    VdirCalendarStore store(root(), m_scheduler);
    EXPECT_EQ(store.access(), CalendarAccess::fullAccess);
    // The id is the path below the root. A calendar one level down also carries the name of the
    // folder above it, which stays empty for one directly in the root.
    const QList<StoreCalendar> expected {
        {u"acct/work"_s, u"Work"_s, u"acct"_s, 0xff00ff00u},
        {u"personal"_s, u"Personal"_s, QString(), 0x80ff0000u},
    };
    EXPECT_EQ(store.calendars(), expected);

    // A root that is not a readable folder denies access (tests run as root, whom file modes do not stop).
    write(u"plain-file"_s, "x");
    VdirCalendarStore notAFolder(m_dir.filePath(u"plain-file"_s), m_scheduler);
    EXPECT_EQ(notAFolder.access(), CalendarAccess::denied);
    EXPECT_TRUE(notAFolder.events(zulu("2025-04-01T00:00:00Z"), zulu("2025-04-03T00:00:00Z"), {u"personal"_s})
                    .isEmpty());
    EXPECT_TRUE(notAFolder.accessHint().startsWith(u"Calendar access is off. Make "_s));
}

TEST_F(VdirCalendarStoreTest, ExpandsRecurrencesWithExceptionsAndZones)
{
    write(u"calendars/work/weekly.ics"_s, kWeekly);
    write(u"calendars/work/own.ics"_s, kOwnZone);
    write(u"calendars/work/float.ics"_s, kFloatingAndAllDay);
    VdirCalendarStore store(root(), m_scheduler);
    // The six Mondays of the weekly series run from 17 March to 21 April. The 24th is excluded, 31
    // March moved, 7 April cancelled and the 21st lies beyond the end of the range, which leaves
    // the 17th, the 14th and the moved one.
    const QList<StoreEvent> events =
        store.events(zulu("2025-03-10T00:00:00Z"), zulu("2025-04-20T00:00:00Z"), {u"work"_s});

    // A row without a valid end stands for an event that must not be found.
    struct Row
    {
        const char *title;
        QDateTime start;
        QDateTime end;
        bool allDay;
    };
    // Floating times and whole days follow the machine's zone, so their expected values are worked
    // out from it and hold wherever the test runs.
    const QTimeZone system = QTimeZone::systemTimeZone();
    // The summer review is at 10:00 in a zone defined only in its file, whose daylight rule gives
    // two hours ahead of UTC in April: 08:00Z, and 08:45Z after the 45 minutes of its duration. A
    // zone name that was ignored would leave it at another instant on most machines.
    const Row rows[] = {
        // 09:00 CET, then 09:00 CEST: the wall clock stays, UTC moves.
        {"Planning", zulu("2025-03-17T08:00:00Z"), zulu("2025-03-17T08:30:00Z"), false},
        {"Planning (moved)", zulu("2025-03-31T09:00:00Z"), zulu("2025-03-31T09:30:00Z"), false},
        {"Planning", zulu("2025-04-14T07:00:00Z"), zulu("2025-04-14T07:30:00Z"), false},
        {"Planning", zulu("2025-04-21T07:00:00Z").addDays(0), QDateTime(), false},
        {"Summer review", zulu("2025-04-01T08:00:00Z"), zulu("2025-04-01T08:45:00Z"), false},
        {"Gym", QDateTime(QDate(2025, 4, 2), QTime(7, 0), Qt::LocalTime),
            QDateTime(QDate(2025, 4, 2), QTime(8, 0), Qt::LocalTime), false},
        {"Trip", QDate(2025, 3, 29).startOfDay(system), QDate(2025, 3, 31).startOfDay(system), true},
    };
    // Matched events are taken out of this copy, so whatever is left at the end is an event too
    // many, a duplicate included.
    QList<StoreEvent> remaining = events;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        // The title alone would not do, as several occurrences share it.
        const auto found = std::find_if(remaining.begin(), remaining.end(), [&](const StoreEvent &e) {
            return e.title == QString::fromUtf8(row.title) && e.start == row.start;
        });
        if (!row.end.isValid()) {
            // Past the end of the range: not read.
            EXPECT_EQ(found, remaining.end());
            continue;
        }
        ASSERT_NE(found, remaining.end());
        EXPECT_EQ(found->end, row.end);
        EXPECT_EQ(found->isAllDay, row.allDay);
        remaining.erase(found);
    }
    // Nothing else: not the excluded week, not the cancelled one.
    for (const StoreEvent &extra : std::as_const(remaining))
        ADD_FAILURE() << qPrintable(extra.title) << " at " << qPrintable(extra.start.toString(Qt::ISODate));

    const auto planning = std::find_if(
        events.begin(), events.end(), [](const StoreEvent &e) { return e.title == u"Planning"_s; });
    ASSERT_NE(planning, events.end());
    EXPECT_EQ(planning->location, u"https://meet.google.com/abc-defg-hij"_s);
    // The address comes without its mailto: prefix.
    EXPECT_EQ(planning->attendees, (QList<StoreAttendee> {{u"me@example.org"_s, Participation::accepted}}));
    EXPECT_EQ(planning->calendarId, u"work"_s);
    EXPECT_NE(planning->id, events.at(2).id) << "occurrences of one series have their own ids";
}

TEST_F(VdirCalendarStoreTest, IdsStayStableAndWarmFetchesParseNothing)
{
    write(u"calendars/work/no-uid.ics"_s, kNoUid);
    write(u"calendars/work/weekly.ics"_s, kWeekly);
    write(u"calendars/home/float.ics"_s, kFloatingAndAllDay);
    VdirCalendarStore store(root(), m_scheduler);
    const QDateTime from = zulu("2025-03-01T00:00:00Z");
    const QDateTime to = zulu("2025-05-01T00:00:00Z");
    const QList<StoreEvent> first = store.events(from, to, {u"work"_s});
    // One for each of the two files in work; the file in home belongs to a calendar that was not
    // asked for.
    EXPECT_EQ(store.parseCountForTesting(), 2);
    EXPECT_EQ(store.events(from, to, {u"work"_s}), first);
    EXPECT_EQ(store.parseCountForTesting(), 2);

    const auto untitled =
        std::find_if(first.begin(), first.end(), [](const StoreEvent &e) { return e.title.isEmpty(); });
    ASSERT_NE(untitled, first.end());
    // Lacking a UID, the id is made of the file's path below the root and the start in seconds, so
    // it stays the same from one read to the next.
    EXPECT_EQ(untitled->id,
        u"work/no-uid.ics|"_s + QString::number(zulu("2025-04-02T12:00:00Z").toSecsSinceEpoch()));

    // A rewritten item is read again; a hidden calendar's items are not read at all.
    write(u"calendars/work/no-uid.ics"_s, kNoUid + "\r\n");
    (void)store.events(from, to, {u"work"_s});
    // One more than before: only the rewritten file is parsed, not the weekly one beside it. The
    // extra line end makes the new text differ in size from the old.
    EXPECT_EQ(store.parseCountForTesting(), 3);
    // Unknown calendars and a path out of the root are not read.
    EXPECT_TRUE(store.events(from, to, {u"nope"_s, u"../calendars/work"_s}).isEmpty());
    // The second id would lead back to the real work folder if it were simply joined to the root,
    // so the empty result means the id itself was turned down.
    EXPECT_EQ(store.parseCountForTesting(), 3);
}

TEST_F(VdirCalendarStoreTest, ABurstOfWritesIsReportedOnce)
{
    // Makes the folder before the store is opened, so the burst falls into a folder that exists
    // from the start.
    write(u"calendars/work/displayname"_s, "Work");
    VdirCalendarStore store(root(), m_scheduler);
    int reports = 0;
    store.addChangeHandler([&] { ++reports; });
    for (int i = 0; i < 500; ++i)
        write(u"calendars/work/item-%1.ics"_s.arg(i), kNoUid);
    // Let inotify's events reach the watcher: they come through the event loop.
    QElapsedTimer quiet;
    quiet.start();
    // Runs until 300 ms have gone by without an event, since each handled one starts the count
    // again. A fixed wait could end while events of the burst were still coming in, and those
    // would then cause a second report.
    while (quiet.elapsed() < 300) {
        if (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            quiet.restart();
        QThread::msleep(5);
    }
    // However long the burst took in real time, the manual scheduler has not moved, so nothing may
    // have been reported yet.
    EXPECT_EQ(reports, 0);
    settle(m_scheduler, VdirCalendarStore::kSettleSeconds + 0.1);
    EXPECT_EQ(reports, 1);

    // A calendar folder made later is watched too.
    write(u"calendars/new/a.ics"_s, kNoUid);
    QElapsedTimer waited;
    // Waits until the store has asked the scheduler for a delayed report, because settling before
    // that would find nothing to run. After ten seconds it gives up, and the final count then
    // fails.
    waited.start();
    while (m_scheduler.pendingCount() == 0 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle(m_scheduler, VdirCalendarStore::kSettleSeconds + 0.1);
    EXPECT_EQ(reports, 2);
}

TEST_F(VdirCalendarStoreTest, ReadsWhatAnotherCalendarProgramWrote)
{
    const QString khal = QStandardPaths::findExecutable(u"khal"_s);
    ASSERT_FALSE(khal.isEmpty()) << "khal is in ./dev's packages";
    write(u"calendars/work/displayname"_s, "Work");
    const QString config = m_dir.filePath(u"khal.conf"_s);
    write(u"khal.conf"_s,
        "[calendars]\n[[work]]\npath = " + root().toUtf8()
            + "/work\n[sqlite]\npath = " + m_dir.path().toUtf8()
            + "/khal.db\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
              "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
              "default_timezone = Europe/Berlin\nlocal_timezone = Europe/Berlin\n");
    QProcess process;
    // The home and the XDG folders point into the temporary folder, so khal neither picks up nor
    // changes the settings and data of whoever runs the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_dir.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir.path());
    environment.insert(u"XDG_DATA_HOME"_s, m_dir.path());
    process.setProcessEnvironment(environment);
    process.start(khal,
        {u"-c"_s, config, u"new"_s, u"-a"_s, u"work"_s, u"-r"_s, u"weekly"_s, u"-l"_s,
            u"https://zoom.us/j/42"_s, u"2025-03-24"_s, u"10:00"_s, u"11:00"_s, u"Standup"_s});
    ASSERT_TRUE(process.waitForFinished(60'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    VdirCalendarStore store(root(), m_scheduler);
    const QList<StoreEvent> events =
        store.events(zulu("2025-03-20T00:00:00Z"), zulu("2025-04-05T00:00:00Z"), {u"work"_s});
    // The series has no end, so it is the range that limits it: before 5 April there are just the
    // Mondays 24 and 31 March.
    ASSERT_EQ(events.size(), 2);
    // 10:00 in Berlin before and after the clock change.
    EXPECT_EQ(events.at(0).start, zulu("2025-03-24T09:00:00Z"));
    EXPECT_EQ(events.at(1).start, zulu("2025-03-31T08:00:00Z"));
    EXPECT_EQ(events.at(0).title, u"Standup"_s);
    EXPECT_EQ(events.at(0).location, u"https://zoom.us/j/42"_s);
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixed DTSTAMP keeps the text the same from run to run. The fields must be whole lines with
// their line ends.
QByteArray todo(const QByteArray &uid, const QByteArray &fields)
{
    return calendarText(
        "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20250301T000000Z\r\n" + fields + "END:VTODO\r\n");
}

TEST_F(VdirCalendarStoreTest, ListsOpenTasksByDueWindow)
{
    // The folder's colour is handed on to each of its tasks.
    write(u"calendars/tasks/color"_s, "#ff0000");
    write(u"calendars/tasks/a.ics"_s, todo("a", "SUMMARY:Timed\r\nDUE:20250326T080000Z\r\n"));
    write(u"calendars/tasks/b.ics"_s, todo("b", "SUMMARY:Untimed\r\nDUE;VALUE=DATE:20250326\r\n"));
    write(u"calendars/tasks/c.ics"_s, todo("c", "SUMMARY:Undated\r\n"));
    write(u"calendars/tasks/d.ics"_s, todo("d", "SUMMARY:Next week\r\nDUE;VALUE=DATE:20250402\r\n"));
    write(u"calendars/tasks/e.ics"_s,
        todo("e", "SUMMARY:Done\r\nSTATUS:COMPLETED\r\nDUE:20250320T080000Z\r\n"));
    // From the task before this one to the last, four different marks close a task: a completed
    // status, a full percentage, a cancelled status, and a completion time. Each stands alone in
    // its file, so ignoring any one of them would let a title through.
    write(u"calendars/tasks/f.ics"_s, todo("f", "SUMMARY:Full\r\nPERCENT-COMPLETE:100\r\n"));
    write(u"calendars/tasks/g.ics"_s, todo("g", "SUMMARY:Dropped\r\nSTATUS:CANCELLED\r\n"));
    write(u"calendars/tasks/h.ics"_s, todo("h", "SUMMARY:Ticked\r\nCOMPLETED:20250320T080000Z\r\n"));
    write(u"calendars/tasks/event.ics"_s,
        calendarText(
            "BEGIN:VEVENT\r\nUID:ev\r\nDTSTART:20250326T080000Z\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\n"));
    VdirCalendarStore store(root(), m_scheduler);

    auto titles = [](const QList<StoreReminder> &tasks) {
        QStringList out;
        for (const StoreReminder &task : tasks)
            out << task.title;
        return out;
    };
    // The limit leaves out the task due on 2 April, and also the undated one, which is due at no
    // time.
    const QList<StoreReminder> dueByTomorrow = store.reminders(zulu("2025-03-27T00:00:00Z"));
    EXPECT_EQ(titles(dueByTomorrow), (QStringList {u"Timed"_s, u"Untimed"_s}));
    ASSERT_EQ(dueByTomorrow.size(), 2);
    EXPECT_EQ(dueByTomorrow[0].id, u"tasks/a.ics"_s);
    EXPECT_EQ(dueByTomorrow[0].due, zulu("2025-03-26T08:00:00Z"));
    EXPECT_TRUE(dueByTomorrow[0].hasTime);
    EXPECT_EQ(dueByTomorrow[0].color, 0xffff0000u);
    EXPECT_EQ(dueByTomorrow[1].due, QDate(2025, 3, 26).startOfDay(QTimeZone::systemTimeZone()));
    EXPECT_FALSE(dueByTomorrow[1].hasTime);
    // The order is that of the file names, not of the due dates: the undated task in c.ics comes
    // before the one in d.ics.
    EXPECT_EQ(titles(store.reminders(std::nullopt)),
        (QStringList {u"Timed"_s, u"Untimed"_s, u"Undated"_s, u"Next week"_s}));
}

TEST_F(VdirCalendarStoreTest, CompletingRefusesAnItemChangedSinceItWasRead)
{
    const QByteArray original = todo("a", "SUMMARY:Pay rent\r\nDUE:20250326T080000Z\r\n");
    write(u"calendars/tasks/a.ics"_s, original);
    write(u"calendars/tasks/b.ics"_s, todo("b", "SUMMARY:Gone soon\r\nDUE:20250326T080000Z\r\n"));
    VdirCalendarStore store(root(), m_scheduler);
    // More than a count: this read hands out the ids and fixes the state of the files that the
    // completions below are compared with.
    ASSERT_EQ(store.reminders(std::nullopt).size(), 2);

    // Another program renamed the task meanwhile: its change is kept.
    const QByteArray edited = todo("a", "SUMMARY:Pay the rent today\r\nDUE:20250326T080000Z\r\n");
    write(u"calendars/tasks/a.ics"_s, edited);
    QString error;
    EXPECT_EQ(store.completeReminder(u"tasks/a.ics"_s, zulu("2025-03-26T09:00:00Z"), &error),
        ReminderCompletion::refused);
    EXPECT_EQ(error, u"the item changed since it was read"_s);
    // Refusing must leave the other program's text in place byte for byte.
    EXPECT_EQ(readAll(root() + u"/tasks/a.ics"_s), edited);

    ASSERT_TRUE(QFile::remove(root() + u"/tasks/b.ics"_s));
    EXPECT_EQ(store.completeReminder(u"tasks/b.ics"_s, zulu("2025-03-26T09:00:00Z"), &error),
        ReminderCompletion::gone);
    // Only ids a read handed out name a file.
    EXPECT_EQ(store.completeReminder(u"../../escape.ics"_s, zulu("2025-03-26T09:00:00Z"), &error),
        ReminderCompletion::gone);

    // Read again, it completes; the file keeps a single task.
    ASSERT_EQ(store.reminders(std::nullopt).size(), 1);
    // The read just before takes in the edited text, which is why the same id that was refused
    // above goes through now.
    EXPECT_EQ(store.completeReminder(u"tasks/a.ics"_s, zulu("2025-03-26T09:00:00Z"), &error),
        ReminderCompletion::completed);
    const QByteArray written = readAll(root() + u"/tasks/a.ics"_s);
    EXPECT_TRUE(written.contains("STATUS:COMPLETED")) << written.constData();
    // The time written is the one passed in, not the clock's.
    EXPECT_TRUE(written.contains("COMPLETED:20250326T090000Z")) << written.constData();
    EXPECT_TRUE(written.contains("PERCENT-COMPLETE:100")) << written.constData();
    // The completion is worked into the file as it stands, so the other program's new title
    // survives.
    EXPECT_TRUE(written.contains("SUMMARY:Pay the rent today")) << written.constData();
    EXPECT_EQ(written.count("BEGIN:VTODO"), 1);
    EXPECT_TRUE(store.reminders(std::nullopt).isEmpty());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(root() + u"/tasks"_s).entryList(QDir::Files | QDir::Hidden), QStringList {u"a.ics"_s});
}

TEST_F(VdirCalendarStoreTest, ARecurringTaskMovesOnOneOccurrenceAtATime)
{
    write(u"calendars/tasks/r.ics"_s,
        calendarText(
            "BEGIN:VTODO\r\nUID:r\r\nSUMMARY:Water plants\r\n"
            "DTSTART;TZID=Europe/Berlin:20250329T090000\r\nDUE;TZID=Europe/Berlin:20250329T100000\r\n"
            "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VTODO\r\n"));
    VdirCalendarStore store(root(), m_scheduler);
    const QTimeZone berlin("Europe/Berlin");
    QList<StoreReminder> tasks = store.reminders(std::nullopt);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].due, QDateTime(QDate(2025, 3, 29), QTime(10, 0), berlin));
    QString error;
    ASSERT_EQ(store.completeReminder(tasks[0].id, zulu("2025-03-29T09:30:00Z"), &error),
        ReminderCompletion::completed)
        << qPrintable(error);
    // The next day at the same wall-clock time, across the clock change.
    tasks = store.reminders(std::nullopt);
    // The tasks are read again after the first completion because that rewrote the file;
    // completing from the old read would count as changed underneath.
    ASSERT_EQ(tasks.size(), 1);
    // The clocks go forward in the night between, so 10:00 is 09:00Z on the 29th but 08:00Z on the
    // 30th. Adding 24 hours to the old due time would land on 11:00.
    EXPECT_EQ(tasks[0].due, QDateTime(QDate(2025, 3, 30), QTime(10, 0), berlin));
    // With one occurrence still to come, the task has to stay open in the file for other programs
    // as well.
    EXPECT_FALSE(readAll(root() + u"/tasks/r.ics"_s).contains("STATUS:COMPLETED"));
    // The last occurrence completes the series.
    ASSERT_EQ(store.completeReminder(tasks[0].id, zulu("2025-03-30T09:30:00Z"), &error),
        ReminderCompletion::completed);
    EXPECT_TRUE(store.reminders(std::nullopt).isEmpty());
    EXPECT_TRUE(readAll(root() + u"/tasks/r.ics"_s).contains("STATUS:COMPLETED"));
}

// Tasks written and read back by a terminal task manager keeping the same folders.
TEST_F(VdirCalendarStoreTest, CompletesWhatAnotherTaskProgramWroteForItToRead)
{
    // The list's folder has to be there before the task manager is asked to put a task into it.
    ASSERT_TRUE(QDir().mkpath(root() + u"/tasks"_s));
    const TodomanRunner todoman(m_dir.path(), root());
    ASSERT_TRUE(todoman.missing().isEmpty()) << qPrintable(todoman.missing());
    const auto run = [&](const QStringList &arguments) { return todoman.run(arguments); };
    run({u"new"_s, u"--due"_s, u"today"_s, u"-l"_s, u"tasks"_s, u"Buy milk"_s});

    VdirCalendarStore store(root(), m_scheduler);
    // The task is due today without being tied to a fixed date, so the limit is the start of the
    // next local day.
    const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay(QTimeZone::systemTimeZone());
    const QList<StoreReminder> tasks = store.reminders(tomorrow);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].title, u"Buy milk"_s);
    QString error;
    ASSERT_EQ(store.completeReminder(tasks[0].id, QDateTime::currentDateTimeUtc(), &error),
        ReminderCompletion::completed)
        << qPrintable(error);

    // Any status has to be asked for, since the plain list leaves out completed tasks; the last
    // check relies on just that.
    const QJsonArray listed =
        QJsonDocument::fromJson(run({u"--porcelain"_s, u"list"_s, u"--status"_s, u"ANY"_s})).array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0][u"summary"_s].toString(), u"Buy milk"_s);
    EXPECT_TRUE(listed[0][u"completed"_s].toBool());
    EXPECT_EQ(listed[0][u"percent"_s].toInt(), 100);
    EXPECT_TRUE(QJsonDocument::fromJson(run({u"--porcelain"_s, u"list"_s})).array().isEmpty());
}

// Series no person keeps, as a hostile file would hold them: eighty every
// second since 1971 in a named zone, one counting a million. They are left
// out; what lies beside them is still found, and series begun long ago are
// expanded from the range, in their own phase.
TEST_F(VdirCalendarStoreTest, HostileSeriesLeaveTheRestOfTheCalendarShown)
{
    QByteArray hostile;
    // Each of these has more than 1.7 billion occurrences between its start and the range asked
    // for, so stepping through even one from the beginning is out of the question.
    for (int i = 0; i < 80; ++i) {
        hostile += "BEGIN:VEVENT\r\nUID:flood-" + QByteArray::number(i)
            + "\r\nSUMMARY:Flood\r\nDTSTART;TZID=Europe/Berlin:19710101T000000\r\n"
              "DURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
    }
    // A million seconds are under twelve days, so this one ended in January 1971. Finding that out
    // by counting occurrences one by one is what makes it costly.
    hostile += "BEGIN:VEVENT\r\nUID:counted-flood\r\nSUMMARY:Flood\r\nDTSTART:19710101T000000Z\r\n"
               "RRULE:FREQ=SECONDLY;COUNT=1000000\r\nEND:VEVENT\r\n";
    write(u"calendars/work/flood.ics"_s, calendarText(hostile));
    write(u"calendars/work/lunch.ics"_s,
        calendarText("BEGIN:VEVENT\r\nUID:lunch\r\nSUMMARY:Lunch\r\nDTSTART:20261215T113000Z\r\n"
                     "DTEND:20261215T123000Z\r\nEND:VEVENT\r\n"));
    // These also start far back, yet belong in the result. 09:15 in Berlin is 08:15Z in December.
    // Five hours do not divide a day, so the times of the shift move on by one hour each day and
    // come out right only if its phase is kept from 1971. The pill's four days are 13 to 16
    // December, counted from its start and not from the range.
    write(u"calendars/work/old.ics"_s,
        calendarText("BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
                     "DTSTART;TZID=Europe/Berlin:19710104T091500\r\nDURATION:PT15M\r\n"
                     "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:shift\r\nSUMMARY:Shift\r\nDTSTART:19710101T090000Z\r\n"
                     "DURATION:PT1H\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:pill\r\nSUMMARY:Pill\r\nDTSTART:20261213T080000Z\r\n"
                     "RRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n"));
    VdirCalendarStore store(root(), m_scheduler);

    struct Case
    {
        const char *name;
        QDateTime from;
        QDateTime to;
        QStringList expected;
    };
    // The 15th has shifts at 01:00 and every five hours after; two days on, the first is at 03:00.
    // The second range begins the day after the last pill, so a count restarted at the range would
    // show one at 08:00. The flood must appear in neither.
    const Case cases[] = {
        {"a day", zulu("2026-12-15T00:00:00Z"), zulu("2026-12-16T00:00:00Z"),
            {u"Shift 01:00"_s, u"Shift 06:00"_s, u"Pill 08:00"_s, u"Standup 08:15"_s, u"Shift 11:00"_s,
                u"Lunch 11:30"_s, u"Shift 16:00"_s, u"Shift 21:00"_s}},
        {"past the counted end", zulu("2026-12-17T00:00:00Z"), zulu("2026-12-17T10:00:00Z"),
            {u"Shift 03:00"_s, u"Shift 08:00"_s, u"Standup 08:15"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<StoreEvent> events = store.events(c.from, c.to, {u"work"_s});
        // Brings the events of the different series into one order by time, which is how the
        // expected lists are written.
        std::stable_sort(events.begin(), events.end(),
            [](const StoreEvent &a, const StoreEvent &b) { return a.start < b.start; });
        QStringList shown;
        for (const StoreEvent &event : std::as_const(events))
            shown << event.title + u' ' + event.start.toUTC().toString(u"HH:mm"_s);
        EXPECT_EQ(shown, c.expected);
    }
    // Left out by the per-series bound, not by running out of the fetch's time.
    EXPECT_EQ(store.cutShortCountForTesting(), 0);
}

// A stop from the one who asked ends a fetch at once, with what it has.
TEST_F(VdirCalendarStoreTest, AStoppedFetchEndsEarly)
{
    QByteArray many;
    // With this many series the fetch has plenty left to do when the stop comes.
    for (int i = 0; i < 300; ++i) {
        many += "BEGIN:VEVENT\r\nUID:hourly-" + QByteArray::number(i)
            + "\r\nSUMMARY:Hourly\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n";
    }
    write(u"calendars/work/many.ics"_s, calendarText(many));
    VdirCalendarStore store(root(), m_scheduler);
    FetchStop stop {false};
    // Sets the stop from within the fetch, just before expansion, so the test does not depend on
    // timing or on a second thread.
    store.setBeforeExpandForTesting([&] { stop = true; });
    const QList<StoreEvent> events =
        store.events(zulu("2026-12-01T00:00:00Z"), zulu("2026-12-31T00:00:00Z"), {u"work"_s}, stop);
    // The whole answer would be 300 series of 24 occurrences on each of 30 days, 216,000 in all.
    EXPECT_LT(events.size(), 300 * 24 * 30);
    EXPECT_EQ(store.cutShortCountForTesting(), 1);
}

TEST(IcalNesting, CountsTheDeepestComponent)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        int depth;
    };
    // Depth is the largest number of components open at once, not their sum. Only a BEGIN at the
    // start of a line opens one: within a value, or on a continued line starting with a space, it
    // is text. An end with nothing open must not take the count below zero, or the two stray ones
    // would hide the component after them. One that is never closed still counts.
    const Case cases[] = {
        {"empty", "", 0},
        {"an event with an alarm",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nBEGIN:VALARM\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:"
            "VCALENDAR\r\n",
            3},
        {"siblings do not add up",
            "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nBEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n", 2},
        {"names in any case", "begin:vcalendar\r\nBegin:VTODO\r\n", 2},
        {"a value naming BEGIN is no component", "BEGIN:VEVENT\r\nSUMMARY:BEGIN:VALARM\r\n BEGIN:X\r\n", 1},
        {"unbalanced ends", "END:A\r\nEND:B\r\nBEGIN:C\r\n", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IcalFields::nestingDepth(c.text), c.depth) << c.name;
}

// A task nesting a hundred thousand alarms (2.6 MB, under the size bound) is
// refused before libical walks it: libical's writer recursed through it when
// the task was ticked off, and overflowed the stack.
TEST_F(VdirCalendarStoreTest, ATaskNestingTooDeepIsRefusedAndTheOthersStay)
{
    QByteArray nested = "BEGIN:VTODO\r\nUID:nested\r\nSUMMARY:Nested\r\nDTSTAMP:20250301T000000Z\r\n";
    // Begins and ends are balanced, so the text is well formed and its depth is the only ground
    // for leaving it out.
    for (int i = 0; i < 100'000; ++i)
        nested += "BEGIN:VALARM\r\n";
    for (int i = 0; i < 100'000; ++i)
        nested += "END:VALARM\r\n";
    nested += "END:VTODO\r\n";
    write(u"calendars/tasks/nested.ics"_s, calendarText(nested));
    // Kept in the same folder, to show that refusing one file does not cost the others.
    write(u"calendars/tasks/plain.ics"_s, todo("plain", "SUMMARY:Plain\r\n"));
    VdirCalendarStore store(root(), m_scheduler);
    const QList<StoreReminder> tasks = store.reminders(std::nullopt);
    QStringList titles;
    for (const StoreReminder &task : tasks)
        titles << task.title;
    EXPECT_EQ(titles, QStringList {u"Plain"_s});
    // Goes through the writing path for whatever was listed, since listing a task alone would not
    // have reached the recursion.
    for (const StoreReminder &task : tasks) {
        QString error;
        EXPECT_EQ(store.completeReminder(task.id, zulu("2025-03-26T09:00:00Z"), &error),
            ReminderCompletion::completed)
            << qPrintable(error);
    }
}

} // namespace
} // namespace brevane
