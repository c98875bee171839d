#pragma once

#include "core/calendar/store_event.h"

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

} // namespace brevane::IcalFields
