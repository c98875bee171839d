#pragma once

#include "app/base/feature.h"

#include <memory>

namespace brevane {

class CalendarModel;
class FocusTimerModel;
class RemindersModel;

// The calendar area: meetings, reminders and the focus timer. The calendar
// and reminder sources and the timer's cards are hook points until they are
// built; the focus timer exists from its launch step on (or from its first
// use, whichever comes first).
class CalendarFeature final : public Feature
{
public:
    CalendarFeature();
    ~CalendarFeature() override;
    Q_DISABLE_COPY_MOVE(CalendarFeature)

    [[nodiscard]] CalendarModel &calendar() { return *m_calendar; }
    [[nodiscard]] RemindersModel &reminders() { return *m_reminders; }
    [[nodiscard]] FocusTimerModel &focusTimer();
    [[nodiscard]] bool hasFocusTimer() const { return m_focusTimer != nullptr; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    std::unique_ptr<CalendarModel> m_calendar;
    std::unique_ptr<RemindersModel> m_reminders;
    std::unique_ptr<FocusTimerModel> m_focusTimer;
};

} // namespace brevane
