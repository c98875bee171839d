/*
 * Builds the card from the event, its link and the current time, which the caller passes in.
 */
#include "core/calendar/meeting_card.h"

#include <QUrl>

namespace brevane::MeetingCard {

ActivityItem make(const CalEvent &event, const QString &joinURL, const QDateTime &now)
{
    // Truncated toward zero: 90 s left is "1 min", 59 s is "Starting now".
    const qint64 minutes = now.msecsTo(event.start) / 1000 / 60;
    // A meeting that has already begun gives zero or negative minutes and so also reads "Starting
    // now".
    const QString when =
        minutes >= 1 ? QStringLiteral("Starts in %1 min").arg(minutes) : QStringLiteral("Starting now");
    const QUrl url(joinURL);
    // An invalid link or one without a host leaves this empty, and the button falls back to "Join
    // meeting".
    const QString host = url.isValid() ? url.host() : QString();
    return ActivityItem {
        .title = event.title,
        .message = when + QStringLiteral(". Join from the notch."),
        .symbol = QStringLiteral("video.fill"),
        .duration = 0,
        .persistent = true,
        .openURL = joinURL,
        .openLabel = host.isEmpty() ? QStringLiteral("Join meeting") : QStringLiteral("Join on ") + host,
        .holdPolicy = HoldPolicy::never,
        .sound = CardSound::meeting,
    };
}

} // namespace brevane::MeetingCard
