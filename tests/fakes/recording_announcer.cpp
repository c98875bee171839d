/*
 * Starts with the given screen reader state and appends each announcement to a list in call order.
 */
#include "tests/fakes/recording_announcer.h"

namespace brevane {

RecordingAnnouncer::RecordingAnnouncer(bool running, QObject *parent)
    : Announcer(parent)
    , m_running(running)
{ }

void RecordingAnnouncer::announce(const QString &text, int priority)
{
    m_announcements.append({text, priority});
}

QString RecordingAnnouncer::lastAnnouncement() const
{
    // constLast() must not be called on an empty list.
    return m_announcements.isEmpty() ? QString() : m_announcements.constLast().text;
}

} // namespace brevane
