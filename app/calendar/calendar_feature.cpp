#include "app/calendar/calendar_feature.h"

#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"

namespace brevane {

using namespace Qt::StringLiterals;

CalendarFeature::CalendarFeature()
    : m_calendar(std::make_unique<CalendarModel>())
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
        // Hook point: meeting cards come with the calendar.
        {u"meetingStartingHook"_s},
        // Hook point: the calendar's refresh is not built yet.
        {u"startCalendar"_s},
        // Hook point: reading reminders is not built yet.
        {u"reminders"_s},
    };
}

} // namespace brevane
