#pragma once

#include "app/base/feature.h"
#include "core/calendar/cal_event.h"
#include "core/calendar/pomodoro_run.h"
#include "core/cards/activity_item.h"

#include <memory>

namespace brevane {

class AppContext;
class CalendarModel;
class CardsFeature;
class FocusTimerModel;
class RemindersModel;

// The calendar area: the user's calendars and their meeting cards, reminders
// and the focus timer with its phase cards. The reminders follow their tile's
// setting from their launch step on; the focus timer exists from its launch
// step on (or from its first use, whichever comes first).
class CalendarFeature final : public Feature
{
public:
    CalendarFeature(AppContext &context, CardsFeature &cards);
    ~CalendarFeature() override;
    Q_DISABLE_COPY_MOVE(CalendarFeature)

    [[nodiscard]] CalendarModel &calendar() { return *m_calendar; }
    [[nodiscard]] RemindersModel &reminders() { return *m_reminders; }
    [[nodiscard]] FocusTimerModel &focusTimer();
    [[nodiscard]] bool hasFocusTimer() const { return m_focusTimer != nullptr; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    // Hands the show-all and tile settings to the reminders and follows the tile's.
    void startReminders();
    // A Pomodoro phase ended: its card, and a line in the privacy log.
    void timerPhaseEnded(PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan);
    // A timer card's button.
    void handleTimerAction(TimerCardAction action);
    // A meeting with a join link is about to start: its join card, when meeting alerts are on.
    void meetingStarting(const CalEvent &meeting);

    AppContext &m_context;
    CardsFeature &m_cards;
    std::unique_ptr<CalendarModel> m_calendar;
    std::unique_ptr<RemindersModel> m_reminders;
    std::unique_ptr<FocusTimerModel> m_focusTimer;
};

} // namespace brevane
