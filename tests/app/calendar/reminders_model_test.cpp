#include "app/calendar/reminders_model.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/fake_wall_clock_timer.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_announcer.h"
#include "tests/fakes/todoman_runner.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class RemindersModelTest : public ::testing::Test
{
protected:
    // The tasks cover both sides of the default window: -2 days is overdue, 0 is today, 7 is too
    // late, and the last has no due date and an empty title for the placeholder check.
    void SetUp() override
    {
        // 09:00 UTC on 2025-01-06 is the scheduler's start.
        m_store.setReminders({
            task(u"overdue"_s, u"Overdue bill"_s, -2, true),
            task(u"today"_s, u"Today plain"_s, 0, false),
            task(u"later"_s, u"Next week"_s, 7, false),
            {.id = u"undated"_s, .title = u""_s},
        });
    }

    // Counts days in the model's own zone, so offset 0 is the model's today wherever the test
    // runs. With a time, offset -2 gives 2025-01-04 08:00 if the zone is UTC; without one the task
    // is due at the start of the day, which startOfDay finds even where a clock change skips
    // midnight.
    StoreReminder task(const QString &id, const QString &title, int dayOffset, bool hasTime) const
    {
        const QTimeZone zone = m_model.gridCalendar().zone;
        const QDate day = m_scheduler.now().toTimeZone(zone).date().addDays(dayOffset);
        return StoreReminder {.id = id,
            .title = title,
            .due = hasTime ? QDateTime(day, QTime(8, 0), zone) : day.startOfDay(zone),
            .hasTime = hasTime};
    }

    // Keeps the model's order, so comparing with a list checks the sorting as well as which rows
    // are there.
    QStringList ids() const
    {
        QStringList out;
        for (const ReminderRow &row : m_model.rows())
            out << row.id;
        return out;
    }

    // Drains first so that queued work can start its fetch before the count is read, and again so
    // that whatever the answers queued has run before the caller reads the rows. A failed
    // assertion leaves only this helper; the test goes on.
    void settleFetches()
    {
        drainMainQueue();
        ASSERT_TRUE(waitUntil([this] { return m_model.fetchesInFlightForTesting() == 0; }));
        drainMainQueue();
    }

    ManualScheduler m_scheduler;
    FakeCalendarStore m_store;
    RecordingAnnouncer m_announcer;
    FakeWallClockTimer m_wallClock {m_scheduler};
    // Declared last because it is given the four objects above: they are built before it and
    // destroyed after it.
    RemindersModel m_model {m_store, m_scheduler, &m_announcer, &m_wallClock};
};

TEST_F(RemindersModelTest, DefaultWindowShowAllAndDisabling)
{
    m_model.setEnabled(true);
    settleFetches();
    EXPECT_TRUE(m_model.accessGranted());
    EXPECT_FALSE(m_model.accessDenied());
    // Due by the end of today, earlier days included; undated and later days out.
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s, u"today"_s}));

    m_model.setShowAll(true);
    settleFetches();
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s, u"today"_s, u"later"_s, u"undated"_s}));
    EXPECT_EQ(m_model.rows().last().title, u"(No title)"_s);

    m_model.setEnabled(false);
    EXPECT_TRUE(m_model.rows().isEmpty());
    // A refresh while disabled reads the access and fetches nothing.
    const int fetches = m_store.reminderFetchCount();
    m_store.change();
    drainMainQueue();
    EXPECT_EQ(m_store.reminderFetchCount(), fetches);
}

TEST_F(RemindersModelTest, DeniedAccessFetchesNothing)
{
    struct Row
    {
        CalendarAccess access;
        // Write-only access counts as denied. An undecided access is neither granted nor denied,
        // so accessDenied() being false does not mean that rows can be read.
        bool denied;
    };
    for (const Row row : {Row {CalendarAccess::denied, true}, Row {CalendarAccess::writeOnly, true},
             Row {CalendarAccess::restricted, true}, Row {CalendarAccess::notDetermined, false}}) {
        SCOPED_TRACE(int(row.access));
        // A fresh store and model for each access, so the fetch count starts from zero; the
        // fixture's model stays disabled and only lends task() its zone.
        FakeCalendarStore store;
        store.setAccess(row.access);
        store.setReminders({task(u"today"_s, u"Today plain"_s, 0, false)});
        RemindersModel model(store, m_scheduler, &m_announcer);
        model.setEnabled(true);
        drainMainQueue();
        EXPECT_FALSE(model.accessGranted());
        EXPECT_EQ(model.accessDenied(), row.denied);
        EXPECT_EQ(store.reminderFetchCount(), 0);
        EXPECT_TRUE(model.rows().isEmpty());
    }
}

TEST_F(RemindersModelTest, OnlyFetchesOfTheCurrentModeAndEnabledStatePublish)
{
    m_model.setEnabled(true);
    settleFetches();
    // Counting starts after the first load. A published show-all answer would take the rows from
    // two to four and raise the count; the default-mode answer equals the rows already there and
    // signals nothing.
    int published = 0;
    QObject::connect(&m_model, &RemindersModel::rowsChanged, [&] { ++published; });
    // Show all and back before either fetch answers: the show-all answer is dropped.
    m_model.setShowAll(true);
    m_model.setShowAll(false);
    settleFetches();
    EXPECT_EQ(published, 0);
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s, u"today"_s}));

    // Disabled while a fetch runs: empty at once, and the fetch's answer is dropped.
    std::atomic<bool> release = false;
    // The fetch spins until the test sets the flag, which works only because the hook runs on a
    // different thread from the test. It holds release by reference, so the fetch must have ended
    // before the test returns.
    m_store.setOnReminderFetch([&] {
        while (!release)
            std::this_thread::yield();
    });
    m_model.setShowAll(true);
    m_model.setEnabled(false);
    EXPECT_TRUE(m_model.rows().isEmpty());
    release = true;
    settleFetches();
    EXPECT_TRUE(m_model.rows().isEmpty());
}

TEST_F(RemindersModelTest, CompletionOutcomes)
{
    m_model.setEnabled(true);
    settleFetches();
    LogCapture log;

    m_store.setCompletion(ReminderCompletion::refused);
    EXPECT_FALSE(m_model.complete(u"today"_s));
    EXPECT_EQ(m_model.lastErrorText(), u"Reminders didn't accept the change. Try again in your task app."_s);
    EXPECT_TRUE(log.contains(u"Brevane reminders: could not complete a reminder: refused by the test"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s, u"today"_s}));

    m_store.setCompletion(ReminderCompletion::gone);
    const int fetches = m_store.reminderFetchCount();
    // A task that is gone makes the model read the list again, hence one more fetch. The fake
    // store still lists it, so the row is there for the success case below.
    EXPECT_FALSE(m_model.complete(u"today"_s));
    EXPECT_EQ(m_model.lastErrorText(), u"That reminder is gone from your task list."_s);
    settleFetches();
    EXPECT_EQ(m_store.reminderFetchCount(), fetches + 1);

    // Success removes the row at once, without a refetch, and clears the error.
    m_store.setCompletion(ReminderCompletion::completed);
    int errorChanges = 0;
    QObject::connect(&m_model, &RemindersModel::lastErrorChanged, [&] { ++errorChanges; });
    EXPECT_TRUE(m_model.complete(u"today"_s));
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s}));
    EXPECT_EQ(errorChanges, 1);
    EXPECT_TRUE(m_model.lastErrorText().isEmpty());
    EXPECT_EQ(m_store.reminderFetchCount(), fetches + 1);
}

TEST_F(RemindersModelTest, ATickCompletesOnceAfterTheAnimation)
{
    m_model.setEnabled(true);
    settleFetches();
    // The second tick finds the id already ticking and adds nothing: one entry now, one completion
    // later.
    m_model.tick(u"today"_s);
    m_model.tick(u"today"_s);
    EXPECT_EQ(m_model.ticking(), (QStringList {u"today"_s}));
    // Stops 0.01 s short of the delay and then goes 0.01 s past it, so the checks bracket the
    // moment without resting on an exact floating-point sum.
    m_scheduler.advance(RemindersModel::kTickSeconds - 0.01);
    EXPECT_TRUE(m_store.completed().isEmpty());
    m_scheduler.advance(0.02);
    settle(m_scheduler);
    EXPECT_EQ(m_store.completed(), (QStringList {u"today"_s}));
    EXPECT_TRUE(m_model.ticking().isEmpty());
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s}));
    EXPECT_EQ(m_announcer.announcements(),
        (QList<RecordingAnnouncer::Announcement> {{u"Completed"_s, RemindersModel::kCompletedPriority}}));

    // A refused completion says nothing and the row stays.
    m_store.setCompletion(ReminderCompletion::refused);
    m_model.tick(u"overdue"_s);
    m_scheduler.advance(RemindersModel::kTickSeconds);
    settle(m_scheduler);
    EXPECT_EQ(ids(), (QStringList {u"overdue"_s}));
    EXPECT_EQ(m_announcer.announcements().size(), 1);
    // The id can be ticked again.
    m_model.tick(u"overdue"_s);
    // The refusal took the id off the ticking list; had it stayed there, this tick would count as
    // a repeat.
    EXPECT_EQ(m_model.ticking(), (QStringList {u"overdue"_s}));
}

TEST_F(RemindersModelTest, StoreChangesAndTheDayTurningRefetch)
{
    m_model.setEnabled(true);
    settleFetches();
    const int fetches = m_store.reminderFetchCount();
    m_store.setReminders({task(u"tomorrow"_s, u"Tomorrow"_s, 1, false)});
    m_store.change();
    settleFetches();
    EXPECT_TRUE(m_model.rows().isEmpty());
    EXPECT_EQ(m_store.reminderFetchCount(), fetches + 1);
    // Once the day turns, tomorrow's task is due today; also when the machine
    // slept through midnight, as soon as it wakes.
    const QTimeZone zone = m_model.gridCalendar().zone;
    const QDateTime midnight = m_scheduler.now().toTimeZone(zone).date().addDays(1).startOfDay(zone);
    m_wallClock.sleep();
    // Goes one hour past midnight: in a UTC zone that is 54,000 s from 09:00 plus 3,600. The
    // scheduler reaches the new day, but the sleeping timer holds its deadline back, so the old
    // rows stand until wake().
    m_scheduler.advance(double(m_scheduler.now().secsTo(midnight)) + 3600);
    settleFetches();
    EXPECT_TRUE(m_model.rows().isEmpty());
    m_wallClock.wake();
    settleFetches();
    EXPECT_EQ(ids(), (QStringList {u"tomorrow"_s}));
}

} // namespace
} // namespace brevane

namespace brevane {
namespace {

// The tile over real vdir folders that a terminal task manager writes and
// reads too: its new task shows as a row, a tick completes it for that
// program, and a task it changed after the fetch is refused with the text.
TEST(RemindersOnVdirTest, ATaskProgramsTaskIsTickedOffAndAChangedOneRefused)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"calendars"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/tasks"_s));
    const TodomanRunner todoman(dir.path(), root);
    ASSERT_TRUE(todoman.missing().isEmpty()) << qPrintable(todoman.missing());
    const auto run = [&](const QStringList &arguments) { return todoman.run(arguments); };
    run({u"new"_s, u"--due"_s, u"today"_s, u"-l"_s, u"tasks"_s, u"Buy milk"_s});
    run({u"new"_s, u"--due"_s, u"today"_s, u"-l"_s, u"tasks"_s, u"Call mum"_s});

    // The real clock: todoman's "today" is the machine's.
    ManualScheduler scheduler(QDateTime::currentDateTimeUtc());
    VdirCalendarStore store(root, scheduler);
    RemindersModel model(store, scheduler, nullptr);
    model.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 2; }));
    // Both tasks are due today, so they are told apart by title and not by position. They are
    // copied because the tick below changes the model's rows.
    const ReminderRow milk =
        model.rows().at(0).title == u"Buy milk"_s ? model.rows().at(0) : model.rows().at(1);
    const ReminderRow mum =
        model.rows().at(0).title == u"Call mum"_s ? model.rows().at(0) : model.rows().at(1);
    EXPECT_EQ(milk.title, u"Buy milk"_s);

    model.tick(milk.id);
    scheduler.advance(RemindersModel::kTickSeconds);
    settle(scheduler);
    EXPECT_EQ(model.rows(), QList<ReminderRow> {mum});
    const QJsonArray listed =
        QJsonDocument::fromJson(run({u"--porcelain"_s, u"list"_s, u"--status"_s, u"ANY"_s})).array();
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue &task : listed)
        EXPECT_EQ(task[u"completed"_s].toBool(), task[u"summary"_s].toString() == u"Buy milk"_s);

    // todoman edits the other task after the tile read it.
    QString mumId;
    for (const QJsonValue &task : listed) {
        if (task[u"summary"_s].toString() == u"Call mum"_s)
            mumId = QString::number(task[u"id"_s].toInt());
    }
    run({u"edit"_s, mumId, u"--priority"_s, u"high"_s});
    // No refresh comes between the edit and this call, so the model still holds the task as it was
    // first read, and the change is refused. The list below shows the task still open.
    EXPECT_FALSE(model.complete(mum.id));
    EXPECT_EQ(model.lastErrorText(), u"Reminders didn't accept the change. Try again in your task app."_s);
    const QJsonArray open = QJsonDocument::fromJson(run({u"--porcelain"_s, u"list"_s})).array();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0][u"summary"_s].toString(), u"Call mum"_s);
}

} // namespace
} // namespace brevane
