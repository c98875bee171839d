/*
 * Works out the default vdir folder from the environment and builds the system store around a
 * given folder and the session bus.
 */
#include "platform/calendar/calendar_store.h"

#include "platform/calendar/system_calendar_store.h"

#include <QDBusConnection>
#include <QDir>

namespace brevane {

QString defaultVdirRoot()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over like an empty one, so it is never resolved against
    // the working directory.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/calendars");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/calendars");
}

std::unique_ptr<SystemCalendarStore> makeSystemCalendarStore(
    const QString &vdirRoot, Scheduler &scheduler, const QString &edsModule)
{
    return std::make_unique<SystemCalendarStore>(
        vdirRoot, scheduler, edsModule, QDBusConnection::sessionBus());
}

} // namespace brevane
