#pragma once

#include "core/calendar/store_event.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct icalcomponent_impl;
typedef struct icalcomponent_impl icalcomponent;

namespace brevane::IcalFields {

// What both calendar stores read of a VEVENT besides its times: the title,
// URL, location, notes and attendees with their answers (an attendee without
// PARTSTAT has not answered yet).
struct Details
{
    QString uid;
    QString title;
    std::optional<QString> url;
    std::optional<QString> location;
    std::optional<QString> notes;
    QList<StoreAttendee> attendees;
    bool cancelled = false;
};

[[nodiscard]] Details read(icalcomponent *event);

// A VTODO still to do: neither completed (by its status, its completion
// time or a full percentage) nor cancelled.
[[nodiscard]] bool isOpenTask(icalcomponent *todo);

// How deep the components of an iCalendar text nest (BEGIN lines not yet
// ended), read from the text alone. libical parses, writes and frees a tree
// recursively, so a text nesting deeper than any real item (a calendar
// holding an event holding an alarm is three) must be refused before it is
// handed over: a hundred thousand nested alarms overflow the stack.
[[nodiscard]] int nestingDepth(const QByteArray &text);
// Deeper than any calendar or task program writes, far from what the stack of
// a worker thread can take.
inline constexpr int kMaxNesting = 32;

} // namespace brevane::IcalFields
