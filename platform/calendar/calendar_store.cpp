#include "platform/calendar/calendar_store.h"

#include "platform/calendar/vdir_calendar_store.h"

#include <QDir>

namespace brevane {

CalendarStore::~CalendarStore() = default;

QString defaultVdirRoot()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/calendars");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/calendars");
}

std::unique_ptr<CalendarStore> makeSystemCalendarStore(const QString &vdirRoot, Scheduler &scheduler)
{
    return std::make_unique<VdirCalendarStore>(vdirRoot, scheduler);
}

} // namespace brevane
