#include "app/calendar/calendar_model.h"

#include <QVariantMap>

namespace brevane {

CalendarModel::CalendarModel(QObject *parent)
    : QObject(parent)
{ }

CalendarModel::~CalendarModel() = default;

void CalendarModel::setSoonMeeting(const std::optional<CalEvent> &meeting)
{
    if (m_soonMeeting == meeting)
        return;
    m_soonMeeting = meeting;
    Q_EMIT soonMeetingChanged();
}

QVariant CalendarModel::eventValue(const std::optional<CalEvent> &event)
{
    if (!event)
        return {};
    return QVariantMap {
        {QStringLiteral("id"), event->id},
        {QStringLiteral("title"), event->title},
        {QStringLiteral("start"), event->start},
        {QStringLiteral("end"), event->end},
        {QStringLiteral("isAllDay"), event->isAllDay},
        {QStringLiteral("color"), event->color ? QVariant(*event->color) : QVariant()},
        {QStringLiteral("joinURL"), event->joinURL ? QVariant(*event->joinURL) : QVariant()},
    };
}

} // namespace brevane
