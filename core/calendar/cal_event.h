#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// One calendar event as the application shows it. Two events are equal only
// when every field is, so a moved, renamed or re-linked meeting counts as new.
struct CalEvent
{
    // The calendar's event identifier, or a generated UUID string when it gives none.
    QString id = {};
    // "(No title)" when the event has none.
    QString title = {};
    QDateTime start = {};
    QDateTime end = {};
    bool isAllDay = false;
    // The colour of the event's calendar as 0xAARRGGBB (QColor::fromRgba draws it);
    // none when the calendar has no colour.
    std::optional<quint32> color = std::nullopt;
    // The video-meeting join link; none when there is none to offer.
    std::optional<QString> joinURL = std::nullopt;

    bool operator==(const CalEvent &) const = default;
};

} // namespace brevane
