#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/calendar/calendar_feature.h"
#include "app/calendar/calendar_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The calendar and cards features over a real vdir tree, as the launch runs them.
class MeetingCardFlowTest : public ::testing::Test
{
protected:
    void writeMeeting(const QString &file, const QString &uid, const QDateTime &start)
    {
        ASSERT_TRUE(QDir().mkpath(m_root + u"/work"_s));
        QFile out(m_root + u"/work/"_s + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QString text = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"_s
            + (uid.isEmpty() ? QString() : u"UID:"_s + uid + u"\r\n"_s)
            + u"SUMMARY:Design review\r\nDTSTART:"_s + start.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s)
            + u"\r\nDURATION:PT30M\r\n"_s
            + u"DESCRIPTION:Join: https://acme.zoom.us/j/123 (passcode 9)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s;
        ASSERT_GT(out.write(text.toUtf8()), 0);
    }

    void launch()
    {
        m_context.calendarStore = std::make_unique<VdirCalendarStore>(m_root, m_scheduler);
        m_context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        m_cards = std::make_unique<CardsFeature>(m_context);
        m_calendar = std::make_unique<CalendarFeature>(m_context, *m_cards);
        for (const LaunchStep &step : m_calendar->launchSteps()) {
            if ((step.name == u"meetingStartingHook"_s || step.name == u"startCalendar"_s) && step.run)
                (void)step.run();
        }
        waitForFetches();
    }

    void waitForFetches()
    {
        ASSERT_TRUE(waitUntil([this] { return m_calendar->calendar().fetchesInFlightForTesting() == 0; }));
        settle(m_scheduler);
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

} // namespace
} // namespace brevane
