#include "app/calendar/calendar_feature.h"

#include "app/base/app_context.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "core/calendar/meeting_card.h"
#include "platform/dispatch/scheduler.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<CalendarModel> makeCalendar(AppContext &context)
{
    if (!context.calendarStore)
        return std::make_unique<CalendarModel>();
    return std::make_unique<CalendarModel>(*context.calendarStore, context.scheduler, context.defaults);
}

} // namespace

CalendarFeature::CalendarFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_calendar(makeCalendar(context))
    , m_reminders(std::make_unique<RemindersModel>())
{ }

CalendarFeature::~CalendarFeature() = default;

FocusTimerModel &CalendarFeature::focusTimer()
{
    if (!m_focusTimer)
        m_focusTimer = std::make_unique<FocusTimerModel>();
    return *m_focusTimer;
}

QList<LaunchStep> CalendarFeature::launchSteps()
{
    return {
        // The focus timer exists from here on; its phase card is a hook point
        // until the timer cards are built.
        {u"timerPhaseEndedHook"_s, [this] { (void)focusTimer(); }},
        // Hook point: the timer buttons of timer cards come with the timer cards.
        {u"timerActionHook"_s},
        {u"meetingStartingHook"_s,
            [this] {
                m_calendar->onMeetingStarting = [this](const CalEvent &meeting) { meetingStarting(meeting); };
            }},
        {u"startCalendar"_s, [this] { m_calendar->start(); }},
        // Hook point: reading reminders is not built yet.
        {u"reminders"_s},
    };
}

void CalendarFeature::meetingStarting(const CalEvent &meeting)
{
    if (!m_cards.settings().meetingAlerts() || !meeting.joinURL)
        return;
    m_cards.model().post(MeetingCard::make(meeting, *meeting.joinURL, m_context.scheduler.now()));
}

} // namespace brevane
