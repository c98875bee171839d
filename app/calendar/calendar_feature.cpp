/*
 * Joins the calendar, the reminders and the focus timer to the activity cards. Events flow out
 * through callbacks: a finished phase or a starting meeting becomes a card posted to the cards
 * model, and a button on a timer card comes back as an action on the timer. The launch steps
 * install the callbacks before the calendar starts, so its first checks already find a listener.
 */
#include "app/calendar/calendar_feature.h"

#include "app/base/app_context.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "core/calendar/meeting_card.h"
#include "core/calendar/timer_card.h"
#include "platform/dispatch/scheduler.h"
#include "platform/screens/window_utilities.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<CalendarModel> makeCalendar(AppContext &context)
{
    // Without a store the model is still made, so calendar() has an object to return; it then has
    // nothing to read.
    if (!context.calendarStore)
        return std::make_unique<CalendarModel>();
    return std::make_unique<CalendarModel>(
        *context.calendarStore, context.scheduler, context.defaults, context.wallClockTimer.get());
}

std::unique_ptr<RemindersModel> makeReminders(AppContext &context)
{
    if (!context.calendarStore)
        return std::make_unique<RemindersModel>();
    // The day change on the wall clock: a midnight passed asleep refetches on waking.
    return std::make_unique<RemindersModel>(
        *context.calendarStore, context.scheduler, context.announcer.get(), context.wallClockTimer.get());
}

} // namespace

CalendarFeature::CalendarFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_calendar(makeCalendar(context))
    , m_reminders(makeReminders(context))
{ }

CalendarFeature::~CalendarFeature() = default;

FocusTimerModel &CalendarFeature::focusTimer()
{
    // Created on first demand and kept from then on; hasFocusTimer() can be asked without creating
    // it.
    if (!m_focusTimer)
        m_focusTimer = std::make_unique<FocusTimerModel>(m_cards.settings(), m_context.defaults,
            m_context.scheduler, m_context.wallClockTimer.get(), m_context.sessionPower.get());
    return *m_focusTimer;
}

QList<LaunchStep> CalendarFeature::launchSteps()
{
    return {
        {u"timerPhaseEndedHook"_s,
            [this] {
                // Asking for the timer here is what brings it into being at launch, if nothing
                // used it earlier.
                focusTimer().onPhaseEnded = [this](PomodoroPhase ended, const PomodoroRun &run,
                                                const PomodoroPlan &plan) {
                    timerPhaseEnded(ended, run, plan);
                };
            }},
        {u"timerActionHook"_s,
            [this] {
                m_cards.model().onTimerAction = [this](TimerCardAction action) { handleTimerAction(action); };
            }},
        {u"meetingStartingHook"_s,
            [this] {
                m_calendar->onMeetingStarting = [this](const CalEvent &meeting) { meetingStarting(meeting); };
            }},
        {u"startCalendar"_s, [this] { m_calendar->start(); }},
        {u"reminders"_s, [this] { startReminders(); }},
    };
}

void CalendarFeature::startReminders()
{
    SettingsModel &settings = m_cards.settings();
    // Set before enabling, so that the reminders already know their scope when they are switched
    // on.
    m_reminders->setShowAll(settings.remindersShowAll());
    m_reminders->setEnabled(settings.showReminders());
    // The setting announces real changes only, so a repeated value never reaches the model.
    QObject::connect(
        &settings, &SettingsModel::showRemindersChanged, m_reminders.get(),
        [this] { m_reminders->setEnabled(m_cards.settings().showReminders()); }, Qt::QueuedConnection);
}

void CalendarFeature::timerPhaseEnded(PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan)
{
    // The card is made from the run and plan as the timer handed them over, not from the timer's
    // present state.
    const ActivityItem card = TimerCard::make(ended, run, plan);
    WindowUtilities::privacyLog(TimerCard::logLine(ended, run));
    m_cards.model().post(card);
}

void CalendarFeature::handleTimerAction(TimerCardAction action)
{
    // No default branch, so the compiler can warn when an action is added and not handled.
    switch (action) {
    case TimerCardAction::startWork:
        focusTimer().startWork();
        return;
    case TimerCardAction::skipBreak:
        focusTimer().skip();
        return;
    case TimerCardAction::stop:
        focusTimer().stop();
        return;
    }
}

void CalendarFeature::meetingStarting(const CalEvent &meeting)
{
    // The setting is read for each meeting, so switching alerts off affects the next one at once.
    // The link test also guards the dereference below.
    if (!m_cards.settings().meetingAlerts() || !meeting.joinURL)
        return;
    m_cards.model().post(MeetingCard::make(meeting, *meeting.joinURL, m_context.scheduler.now()));
}

} // namespace brevane
