#pragma once

#include "core/calendar/cal_event.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

// The application's calendar: today's events, the week and month grids and the
// meeting that starts soon. This much is what the notch surface reads of it:
// the soon meeting that the live-activity wings follow. Reading the calendars
// and choosing the meeting come with the calendar itself; until then the soon
// meeting is set from outside.
//
// One instance, made by the application shell; main thread only.
class CalendarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one calendar model")
    // The soon meeting as QML reads it: null, or a map of the event's fields
    // (see eventValue()).
    Q_PROPERTY(QVariant soonMeeting READ soonMeetingValue NOTIFY soonMeetingChanged FINAL)

public:
    explicit CalendarModel(QObject *parent = nullptr);
    ~CalendarModel() override;
    Q_DISABLE_COPY_MOVE(CalendarModel)

    // The earliest meeting candidate from 600 s before its start until 60 s
    // after it; none when there is none.
    [[nodiscard]] const std::optional<CalEvent> &soonMeeting() const { return m_soonMeeting; }
    // Announced only when the event differs in any field.
    void setSoonMeeting(const std::optional<CalEvent> &meeting);

    [[nodiscard]] QVariant soonMeetingValue() const { return eventValue(m_soonMeeting); }

    // An event for QML: null without one, otherwise a map with "id", "title",
    // "start", "end", "isAllDay", "color" (0xAARRGGBB, or null) and "joinURL"
    // (text, or null).
    [[nodiscard]] static QVariant eventValue(const std::optional<CalEvent> &event);

Q_SIGNALS:
    void soonMeetingChanged();

private:
    std::optional<CalEvent> m_soonMeeting;
};

} // namespace brevane
