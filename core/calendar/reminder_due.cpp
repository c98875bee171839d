/*
 * Classifies, labels and sorts reminders by their due moment. Days are compared in the calendar's
 * zone before any time of day is looked at, so the same moment can be today in one zone and
 * tomorrow in another.
 */
#include "core/calendar/reminder_due.h"

namespace brevane::ReminderDue {

Status status(
    const std::optional<QDateTime> &due, bool hasTime, const QDateTime &now, const GridCalendar &calendar)
{
    if (!due)
        return Status::undated;
    const QDateTime dueDay = CalendarGrid::startOfDay(*due, calendar);
    const QDateTime today = CalendarGrid::startOfDay(now, calendar);
    if (dueDay < today)
        return Status::overdue;
    if (dueDay > today)
        return Status::later;
    // Both fall on the same day here, so only a reminder with a time can already be overdue.
    return hasTime && *due < now ? Status::overdue : Status::today;
}

QString label(const std::optional<QDateTime> &due, bool hasTime, const QDateTime &now,
    const GridCalendar &calendar, const Format &format)
{
    if (!due)
        return {};
    const QDate dueDate = due->toTimeZone(calendar.zone).date();
    const QDate today = now.toTimeZone(calendar.zone).date();
    if (dueDate < today)
        return QStringLiteral("Overdue");
    if (dueDate == today)
        return hasTime ? format(*due, Style::time) : QStringLiteral("Today");
    // daysTo() returns 0 for an invalid date, which would pass for a day within the week below.
    if (!dueDate.isValid() || !today.isValid())
        return format(*due, Style::date);
    const qint64 days = today.daysTo(dueDate);
    if (days == 1)
        return QStringLiteral("Tomorrow");
    // Two to six days ahead the weekday is unambiguous; at seven it would be today's own weekday,
    // so the date is shown.
    return format(*due, days < 7 ? Style::weekday : Style::date);
}

std::optional<QDateTime> sortKey(
    const std::optional<QDateTime> &due, bool hasTime, const GridCalendar &calendar)
{
    if (!due)
        return std::nullopt;
    return hasTime ? *due : CalendarGrid::startOfDay(*due, calendar);
}

} // namespace brevane::ReminderDue
