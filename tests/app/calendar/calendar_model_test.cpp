#include "app/calendar/calendar_model.h"
#include "platform/defaults/user_defaults.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class CalendarModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_store.setCalendars({
            {u"work"_s, u"Work"_s, u"Office"_s, 0xff3366ffu},
            {u"home"_s, u"home"_s, {}, std::nullopt},
            {u"birthdays"_s, u"Birthdays"_s, {}, 0xffff0000u},
        });
    }

    QDateTime now() const { return m_scheduler.now(); }

    StoreEvent event(const QString &id, const QString &calendar, int startMinutes, int minutes,
        std::optional<QString> location = std::nullopt) const
    {
        return StoreEvent {.id = id,
            .calendarId = calendar,
            .title = id,
            .start = now().addSecs(startMinutes * 60),
            .end = now().addSecs((startMinutes + minutes) * 60),
            .location = std::move(location)};
    }

    CalendarModel &model()
    {
        if (!m_model)
            m_model = std::make_unique<CalendarModel>(m_store, m_scheduler, m_defaults);
        return *m_model;
    }

    void waitForFetches()
    {
        ASSERT_TRUE(waitUntil([this] { return m_model->fetchesInFlightForTesting() == 0; }));
    }

    static QStringList ids(const QList<CalEvent> &events)
    {
        QStringList list;
        for (const CalEvent &e : events)
            list << e.id;
        return list;
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults {m_dir.filePath(u"defaults.json"_s)};
    ManualScheduler m_scheduler;
    FakeCalendarStore m_store;
    std::unique_ptr<CalendarModel> m_model;
};

TEST_F(CalendarModelTest, AccessStatesAreLoggedAndFollowedByTheTick)
{
    struct Row
    {
        CalendarAccess access;
        const char *log;
        bool granted, denied;
    };
    const Row rows[] = {
        {CalendarAccess::notDetermined, "notDetermined", false, false},
        {CalendarAccess::restricted, "restricted", false, true},
        {CalendarAccess::denied, "denied", false, true},
        {CalendarAccess::writeOnly, "writeOnly (Add Events Only — NOT enough to read events)", false, true},
        {CalendarAccess::fullAccess, "fullAccess", true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.log);
        m_store.setAccess(row.access);
        LogCapture log;
        CalendarModel calendar(m_store, m_scheduler, m_defaults);
        calendar.start();
        const QString line = u"Brevane calendar: authorization = "_s + QString::fromUtf8(row.log);
        EXPECT_TRUE(log.contains(line));
        calendar.refresh();
        EXPECT_EQ(log.count(line), 1) << "once, not at every refresh";
        EXPECT_EQ(calendar.accessGranted(), row.granted);
        EXPECT_EQ(calendar.accessDenied(), row.denied);
        ASSERT_TRUE(waitUntil([&] { return calendar.fetchesInFlightForTesting() == 0; }));
    }

    // Revoked while running: the next tick logs the change; the lists keep what they had.
    m_store.setEvents({event(u"standup"_s, u"work"_s, 10, 15)});
    model().start();
    waitForFetches();
    ASSERT_EQ(ids(model().events()), QStringList {u"standup"_s});
    m_store.setAccess(CalendarAccess::denied);
    LogCapture log;
    const int fetches = m_store.fetchCount();
    settle(m_scheduler, CalendarModel::kTickSeconds);
    EXPECT_EQ(log.count(u"Brevane calendar: authorization = denied"_s), 1);
    EXPECT_TRUE(model().accessDenied());
    EXPECT_EQ(ids(model().events()), QStringList {u"standup"_s});
    EXPECT_EQ(m_store.fetchCount(), fetches);
}

// Without a calendar the minute's tick reads nothing, so a resting session starts no worker for it;
// once the store reports a calendar, the ticks read the day again.
TEST_F(CalendarModelTest, TheTickReadsNoDayWithoutACalendar)
{
    m_store.setCalendars({});
    model().start();
    waitForFetches();
    m_scheduler.advance(CalendarModel::kTickSeconds);
    EXPECT_EQ(model().fetchesInFlightForTesting(), 0);

    m_store.setCalendars({{u"work"_s, u"Work"_s, {}, std::nullopt}});
    m_store.setEvents({event(u"standup"_s, u"work"_s, 10, 15)});
    m_store.change();
    waitForFetches();
    ASSERT_EQ(ids(model().events()), QStringList {u"standup"_s});
    m_scheduler.advance(CalendarModel::kTickSeconds);
    EXPECT_EQ(model().fetchesInFlightForTesting(), 1);
    waitForFetches();
}

TEST_F(CalendarModelTest, SourcesAndTodayList)
{
    StoreEvent plainCopy = event(u"sync"_s, u"home"_s, 30, 30);
    StoreEvent linkedCopy = event(u"sync-linked"_s, u"work"_s, 30, 30, u"https://zoom.us/j/5"_s);
    linkedCopy.title = u"sync"_s;
    linkedCopy.color = 0xff3366ffu;
    StoreEvent allDay = event(u"holiday"_s, u"birthdays"_s, -540, 24 * 60);
    allDay.isAllDay = true;
    m_store.setEvents({allDay, event(u"ended"_s, u"work"_s, -60, 30), plainCopy, linkedCopy,
        event(u"a"_s, u"home"_s, 60, 10), event(u"b"_s, u"home"_s, 90, 10)});
    model().start();
    waitForFetches();

    QStringList sourceOrder;
    for (const CalendarModel::Source &source : model().sources())
        sourceOrder << source.account + u"/"_s + source.title;
    // By account, then title, both without case; no account reads "Other".
    EXPECT_EQ(sourceOrder, (QStringList {u"Office/Work"_s, u"Other/Birthdays"_s, u"Other/home"_s}));

    // The linked copy in the plain copy's place; three rows, the all-day event left out.
    EXPECT_EQ(ids(model().events()), (QStringList {u"sync-linked"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(ids(model().meetingCandidates()), QStringList {u"sync-linked"_s});
    EXPECT_EQ(model().events().first().color, 0xff3366ffu);
}

TEST_F(CalendarModelTest, HidingACalendarDuringAFetchNeverBringsItBack)
{
    m_store.setEvents({event(u"w"_s, u"work"_s, 10, 10), event(u"h"_s, u"home"_s, 20, 10)});
    std::mutex mutex;
    std::condition_variable released;
    bool hold = true;
    bool go = false;
    m_store.setOnFetch([&](const QStringList &, const FetchStop &) {
        std::unique_lock lock(mutex);
        if (std::exchange(hold, false))
            released.wait(lock, [&] { return go; });
    });
    model().start();
    // The first fetch, made with every calendar shown, is held on the worker.
    ASSERT_TRUE(waitUntil([&] { return m_store.fetchCount() >= 1; }));
    model().setHiddenIDs({u"work"_s});
    QList<QStringList> published;
    QObject::connect(&model(), &CalendarModel::eventsChanged, [&] { published << ids(model().events()); });
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    waitForFetches();
    // The held answer still had the hidden calendar: it is dropped, never shown.
    EXPECT_EQ(published, QList<QStringList> {QStringList {u"h"_s}});
    EXPECT_EQ(m_defaults.stringArray(u"hiddenCalendarIDs"_s), QStringList {u"work"_s});

    model().setHiddenIDs({u"work"_s, u"birthdays"_s});
    EXPECT_EQ(m_defaults.stringArray(u"hiddenCalendarIDs"_s), (QStringList {u"birthdays"_s, u"work"_s}));
    model().setHiddenIDs({u"birthdays"_s});
    waitForFetches();
    EXPECT_EQ(ids(model().events()), (QStringList {u"w"_s, u"h"_s}));

    // Everything hidden: the list and the candidates empty, no fetch of nothing.
    const int fetches = m_store.fetchCount();
    model().setHiddenIDs({u"work"_s, u"home"_s, u"birthdays"_s});
    waitForFetches();
    EXPECT_TRUE(model().events().isEmpty());
    EXPECT_EQ(m_store.fetchCount(), fetches);

    // A new model reads the stored set.
    CalendarModel reopened(m_store, m_scheduler, m_defaults);
    EXPECT_EQ(reopened.hiddenIDList(), (QStringList {u"birthdays"_s, u"home"_s, u"work"_s}));
}

TEST_F(CalendarModelTest, ShownDaysKeepOnlyTheNewestRequest)
{
    const GridCalendar &grid = model().gridCalendar();
    StoreEvent late = event(u"late"_s, u"work"_s, 0, 60);
    const QDate today = now().toTimeZone(grid.zone).date();
    late.start = QDateTime(today, QTime(23, 30), grid.zone);
    late.end = late.start.addSecs(3600);
    m_store.setEvents({late, event(u"standup"_s, u"home"_s, 60, 15)});
    model().start();
    waitForFetches();

    const QList<QDateTime> week = CalendarGrid::week(now(), grid);
    const QList<QDateTime> month = CalendarGrid::month(CalendarGrid::shiftMonth(now(), 1, grid), grid);
    model().showDays(week);
    model().showDays(month);
    waitForFetches();
    // Only the month's answer: nothing of this week's days unless the month grid shows them.
    for (const QDateTime &day : model().dayEvents().keys())
        EXPECT_TRUE(month.contains(day)) << qPrintable(day.toString(Qt::ISODate));

    model().showDays(week);
    waitForFetches();
    const QDateTime day1 = CalendarGrid::startOfDay(now(), grid);
    const QDateTime day2 = today.addDays(1).startOfDay(grid.zone);
    EXPECT_EQ(ids(model().dayEvents().value(day1)), (QStringList {u"standup"_s, u"late"_s}));
    if (week.contains(day2)) {
        EXPECT_EQ(ids(model().dayEvents().value(day2)), QStringList {u"late"_s});
    }
}

TEST_F(CalendarModelTest, MeetingSoonAndStartingFollowTheClock)
{
    // Meetings 11 and 16 minutes ahead; one declined invitation with a link.
    StoreEvent declined = event(u"declined"_s, u"work"_s, 5, 30, u"https://zoom.us/j/9"_s);
    declined.attendees = {{u"me@example.org"_s, Participation::declined}};
    m_store.setOwnAddresses({u"me@example.org"_s});
    m_store.setEvents({declined, event(u"first"_s, u"work"_s, 11, 30, u"https://zoom.us/j/1"_s),
        event(u"second"_s, u"home"_s, 16, 30, u"https://meet.google.com/x"_s)});
    QStringList started;
    model().onMeetingStarting = [&](const CalEvent &meeting) { started << meeting.id; };
    // Started half a minute later, so that the ticks fall between the window's edges.
    settle(m_scheduler, 30);
    model().start();
    waitForFetches();
    EXPECT_FALSE(model().soonMeeting());

    // The first meeting enters its window 60 s after the events were made; the
    // work item notices half a second later, without waiting for a tick.
    settle(m_scheduler, 29.9);
    EXPECT_FALSE(model().soonMeeting());
    settle(m_scheduler, 0.7);
    ASSERT_TRUE(model().soonMeeting());
    EXPECT_EQ(model().soonMeeting()->id, u"first"_s);

    // Ticks every minute: each meeting signalled once, by the first tick within two minutes.
    for (int minute = 2; minute <= 20; ++minute) {
        settle(m_scheduler, 60);
        waitForFetches();
    }
    EXPECT_EQ(started, (QStringList {u"first"_s, u"second"_s}));
    // Both started more than a minute ago: no meeting soon, no work pending beyond the tick and the
    // day's turn.
    EXPECT_FALSE(model().soonMeeting());
    EXPECT_EQ(m_scheduler.pendingCount(), 2);
}

// The model going away (the process ending on SIGTERM) stops a long fetch
// instead of waiting it out: a fetch that only ends when told to.
TEST_F(CalendarModelTest, GoingAwayStopsTheRunningFetch)
{
    std::atomic<bool> fetching {false};
    std::atomic<bool> sawStop {false};
    m_store.setOnFetch([&](const QStringList &, const FetchStop &stop) {
        fetching = true;
        // Long enough to fail the test's bound when the stop never comes.
        QElapsedTimer waited;
        waited.start();
        while (!stop.load() && waited.elapsed() < 120'000)
            QThread::msleep(1);
        sawStop = stop.load();
    });
    model().start();
    ASSERT_TRUE(waitUntil([&] { return fetching.load(); }));
    QElapsedTimer destruction;
    destruction.start();
    m_model.reset();
    EXPECT_TRUE(sawStop.load());
    EXPECT_LT(destruction.elapsed(), 60'000);
}

} // namespace
} // namespace brevane
