/*
 * Turns libical components into plain Qt values, so that callers need not walk properties
 * themselves. An event is read in one pass into a Details, with small helpers turning C strings,
 * addresses and answers into their Qt forms. The task check looks at up to three properties and
 * stops at the first that settles the matter. The depth count needs no parsed component and works
 * on raw bytes, so it can run before libical parses them.
 */
#include "platform/calendar/ical_fields.h"

#include <algorithm>
#include <libical/ical.h>

namespace brevane::IcalFields {

namespace {

QString textOf(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

std::optional<QString> optionalText(const char *value)
{
    // An empty value counts as absent, so a blank LOCATION line leaves the field unset.
    if (!value || !*value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

Participation participationOf(icalproperty *attendee)
{
    icalparameter *parameter = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    // Without PARTSTAT an attendee has not answered yet.
    switch (parameter ? icalparameter_get_partstat(parameter) : ICAL_PARTSTAT_NEEDSACTION) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return Participation::pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return Participation::accepted;
    case ICAL_PARTSTAT_DECLINED:
        return Participation::declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return Participation::tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return Participation::delegated;
    case ICAL_PARTSTAT_COMPLETED:
        return Participation::completed;
    case ICAL_PARTSTAT_INPROCESS:
        return Participation::inProcess;
    // Values without a case above, such as an extension value, end here instead of passing for an
    // answer.
    default:
        return Participation::unknown;
    }
}

QString addressOf(const char *calAddress)
{
    QString address = textOf(calAddress);
    // The scheme is dropped in either case, "MAILTO:" too; an address without it stays whole.
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    return address;
}
} // namespace

Details read(icalcomponent *event)
{
    Details details;
    details.uid = textOf(icalcomponent_get_uid(event));
    details.title = textOf(icalcomponent_get_summary(event));
    if (icalproperty *url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
        details.url = optionalText(icalproperty_get_url(url));
    details.location = optionalText(icalcomponent_get_location(event));
    details.notes = optionalText(icalcomponent_get_description(event));
    details.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    // The component itself holds the position of this walk; participationOf looks only at the
    // attendee's parameters and so does not disturb it.
    for (icalproperty *attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); attendee;
         attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        details.attendees.append({addressOf(icalproperty_get_attendee(attendee)), participationOf(attendee)});
    }
    return details;
}

bool isOpenTask(icalcomponent *todo)
{
    const icalproperty_status status = icalcomponent_get_status(todo);
    if (status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_CANCELLED)
        return false;
    if (icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY))
        return false;
    icalproperty *percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    // 99 percent is still open, 100 is not; without the property the task is open.
    return !percent || icalproperty_get_percentcomplete(percent) < 100;
}

int nestingDepth(const QByteArray &text)
{
    int depth = 0;
    int deepest = 0;
    qsizetype line = 0;
    while (line < text.size()) {
        // Names are case-insensitive; a folded line starts with a blank, never with a name.
        const char *start = text.constData() + line;
        const qsizetype left = text.size() - line;
        // Component names are not matched: BEGIN, BEGIN, END, BEGIN runs 1, 2, 1, 2 and gives 2. A
        // stray END stops at 0, since a negative depth would hide later nesting.
        if (left >= 6 && qstrnicmp(start, "BEGIN:", 6) == 0)
            deepest = std::max(deepest, ++depth);
        else if (left >= 4 && qstrnicmp(start, "END:", 4) == 0)
            depth = std::max(depth - 1, 0);
        const qsizetype end = text.indexOf('\n', line);
        if (end < 0)
            break;
        line = end + 1;
    }
    return deepest;
}

} // namespace brevane::IcalFields
