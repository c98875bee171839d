#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/calendar/calendar_feature.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "platform/calendar/eds_calendar_store.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/eds_session.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/fake_wall_clock_timer.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QDir>
#include <QFile>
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

// The calendar and cards features over a real calendar store (a vdir tree
// unless a test gives another), as the launch runs them.
class MeetingCardFlowTest : public ::testing::Test
{
protected:
    static QByteArray meeting(const QString &uid, const QDateTime &start)
    {
        return (u"BEGIN:VEVENT\r\n"_s + (uid.isEmpty() ? QString() : u"UID:"_s + uid + u"\r\n"_s)
            + u"SUMMARY:Design review\r\nDTSTART:"_s + start.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s)
            + u"\r\nDURATION:PT30M\r\n"_s
            + u"DESCRIPTION:Join: https://acme.zoom.us/j/123 (passcode 9)\r\nEND:VEVENT\r\n"_s)
            .toUtf8();
    }

    void writeMeeting(const QString &file, const QString &uid, const QDateTime &start)
    {
        ASSERT_TRUE(QDir().mkpath(m_root + u"/work"_s));
        QFile out(m_root + u"/work/"_s + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + meeting(uid, start)
                      + "END:VCALENDAR\r\n"),
            0);
    }

    void launch(std::unique_ptr<CalendarStore> store = {}, const QStringList &steps = {})
    {
        m_context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        m_context.calendarStore =
            store ? std::move(store) : std::make_unique<VdirCalendarStore>(m_root, m_scheduler);
        m_cards = std::make_unique<CardsFeature>(m_context);
        m_calendar = std::make_unique<CalendarFeature>(m_context, *m_cards);
        for (const LaunchStep &step : m_calendar->launchSteps()) {
            const bool wanted = steps.isEmpty()
                ? step.name == u"meetingStartingHook"_s || step.name == u"startCalendar"_s
                : steps.contains(step.name);
            if (wanted && step.run)
                (void)step.run();
        }
        waitForFetches();
    }

    void waitForFetches()
    {
        ASSERT_TRUE(waitUntil([this] { return m_calendar->calendar().fetchesInFlightForTesting() == 0; }));
        settle(m_scheduler);
    }

    // Four ticks through the meeting's start: one persistent join card, never
    // raised twice.
    void expectOneJoinCard()
    {
        int arrivals = 0;
        QObject::connect(&m_cards->model(), &ActivityModel::currentChanged, [&] { ++arrivals; });
        for (int tick = 0; tick < 4; ++tick) {
            settle(m_scheduler, CalendarModel::kTickSeconds);
            waitForFetches();
        }
        ASSERT_TRUE(m_cards->model().current());
        const ActivityItem &card = *m_cards->model().current();
        EXPECT_EQ(card.title, u"Design review"_s);
        EXPECT_EQ(card.message, u"Starting now. Join from the notch."_s);
        EXPECT_EQ(card.openURL, u"https://acme.zoom.us/j/123"_s);
        EXPECT_EQ(card.openLabel, u"Join on acme.zoom.us"_s);
        EXPECT_TRUE(card.persistent);
        EXPECT_EQ(arrivals, 1);
        EXPECT_EQ(m_cards->model().queuedCount(), 0);
    }

    QTemporaryDir m_dir;
    const QString m_root = m_dir.filePath(u"calendars"_s);
    UserDefaults m_defaults {m_dir.filePath(u"defaults.json"_s)};
    ManualScheduler m_scheduler;
    NotificationCenter m_notifications;
    AppContext m_context {m_scheduler, m_defaults, m_notifications};
    std::unique_ptr<CardsFeature> m_cards;
    std::unique_ptr<CalendarFeature> m_calendar;
};

TEST_F(MeetingCardFlowTest, AMeetingNinetySecondsAheadGivesOneJoinCard)
{
    // Written twice, once without a UID: the copies collapse, and the one
    // without a UID keeps one identity from fetch to fetch.
    const QDateTime start = m_scheduler.now().addSecs(90);
    writeMeeting(u"with-uid.ics"_s, u"review-1"_s, start);
    writeMeeting(u"no-uid.ics"_s, QString(), start);
    launch();
    CalendarModel &calendar = m_calendar->calendar();
    ASSERT_TRUE(calendar.soonMeeting());
    EXPECT_EQ(calendar.soonMeeting()->joinURL, u"https://acme.zoom.us/j/123"_s);

    expectOneJoinCard();
}

TEST_F(MeetingCardFlowTest, NoCardWhenMeetingAlertsAreOff)
{
    writeMeeting(u"m.ics"_s, u"m"_s, m_scheduler.now().addSecs(90));
    launch();
    m_cards->settings().setMeetingAlerts(false);
    settle(m_scheduler, CalendarModel::kTickSeconds);
    waitForFetches();
    EXPECT_FALSE(m_cards->model().current());
    // The soon wing does not depend on the alerts.
    EXPECT_TRUE(m_calendar->calendar().soonMeeting());
}

// The reminders' "due by today" moves at midnight on the wall clock the
// application gives the feature: after a sleep across midnight the list is
// read again on waking, not hours later on the monotonic clock.
TEST_F(MeetingCardFlowTest, TheRemindersDayTurnsOnTheContextsWallClock)
{
    auto owned = std::make_unique<FakeWallClockTimer>(m_scheduler);
    FakeWallClockTimer &wallClock = *owned;
    m_context.wallClockTimer = std::move(owned);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime midnight = m_scheduler.now().toTimeZone(zone).date().addDays(1).startOfDay(zone);
    ASSERT_TRUE(QDir().mkpath(m_root + u"/tasks"_s));
    QFile task(m_root + u"/tasks/t.ics"_s);
    ASSERT_TRUE(task.open(QIODevice::WriteOnly));
    ASSERT_GT(task.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:t\r\n"
                         "SUMMARY:Renew passport\r\nDUE:"
                  + midnight.addSecs(3'600).toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1()
                  + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"),
        0);
    task.close();
    launch({}, {u"reminders"_s});
    m_cards->settings().setShowReminders(true);
    RemindersModel &reminders = m_calendar->reminders();
    ASSERT_TRUE(waitUntil([&] { return reminders.fetchesInFlightForTesting() == 0; }));
    settle(m_scheduler);
    EXPECT_TRUE(reminders.rows().isEmpty());
    ASSERT_FALSE(wallClock.deadlines.empty());
    EXPECT_EQ(wallClock.deadlines.back(), midnight);

    wallClock.sleep();
    settle(m_scheduler, double(m_scheduler.now().secsTo(midnight)) + 60);
    ASSERT_TRUE(waitUntil([&] { return reminders.fetchesInFlightForTesting() == 0; }));
    settle(m_scheduler);
    EXPECT_TRUE(reminders.rows().isEmpty()) << "asleep, nothing ran";
    wallClock.wake();
    ASSERT_TRUE(waitUntil([&] { return reminders.fetchesInFlightForTesting() == 0; }));
    settle(m_scheduler);
    ASSERT_EQ(reminders.rows().size(), 1);
    EXPECT_EQ(reminders.rows().first().title, u"Renew passport"_s);
}

// The same meeting in the desktop's calendar service, written with its own
// client library.
class EdsMeetingCardFlowTest : public MeetingCardFlowTest
{
protected:
    static void SetUpTestSuite() { s_session = new EdsSession; }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }

    static inline EdsSession *s_session = nullptr;
};

TEST_F(EdsMeetingCardFlowTest, AMeetingNinetySecondsAheadGivesOneJoinCard)
{
    ASSERT_TRUE(s_session->failure().isEmpty()) << qPrintable(s_session->failure());
    const QString failure = s_session->create(meeting(u"eds-review"_s, m_scheduler.now().addSecs(90)));
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    std::unique_ptr<EdsCalendarStore> store = EdsCalendarStore::connect(m_scheduler);
    ASSERT_TRUE(store);
    launch(std::move(store));
    ASSERT_TRUE(m_calendar->calendar().soonMeeting());
    EXPECT_EQ(m_calendar->calendar().soonMeeting()->joinURL, u"https://acme.zoom.us/j/123"_s);
    expectOneJoinCard();
}

} // namespace
} // namespace brevane
