#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// One of the user's event calendars as a calendar store lists it.
struct StoreCalendar
{
    QString id = {};
    QString title = {};
    // The account holding the calendar; empty when the store has none.
    QString account = {};
    // 0xAARRGGBB; none when the calendar has no colour.
    std::optional<quint32> color = {};

    bool operator==(const StoreCalendar &) const = default;
};

// An attendee's answer to an invitation.
enum class Participation {
    unknown,
    pending,
    accepted,
    declined,
    tentative,
    delegated,
    completed,
    inProcess,
};

struct StoreAttendee
{
    // The calendar address without its "mailto:" scheme.
    QString address = {};
    Participation status = Participation::unknown;

    bool operator==(const StoreAttendee &) const = default;
};

// One occurrence of an event as a calendar store reads it: recurrences are
// already expanded, overrides applied and cancelled occurrences left out.
struct StoreEvent
{
    // Stable across reads: the item's UID and, for an occurrence of a
    // recurring event, its start; for an item without UID, the calendar, the
    // item's file and the start.
    QString id = {};
    QString calendarId = {};
    // As stored; may be empty.
    QString title = {};
    QDateTime start = {};
    QDateTime end = {};
    bool isAllDay = false;
    // The colour of the event's calendar.
    std::optional<quint32> color = {};
    std::optional<QString> url = {};
    std::optional<QString> location = {};
    std::optional<QString> notes = {};
    QList<StoreAttendee> attendees = {};

    bool operator==(const StoreEvent &) const = default;
};

} // namespace brevane
