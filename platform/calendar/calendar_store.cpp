#include "platform/calendar/calendar_store.h"

#include "platform/calendar/vdir_calendar_store.h"
#include "platform/eds/eds_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

namespace brevane {

QString defaultVdirRoot()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return QDir::cleanPath(data) + QStringLiteral("/calendars");
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home))
        + QStringLiteral("/.local/share/calendars");
}

std::unique_ptr<CalendarStore> makeSystemCalendarStore(
    const QString &vdirRoot, Scheduler &scheduler, const QString &edsModule)
{
    // A vdir tree that holds calendars was set up on purpose: it wins over the
    // service, which always has at least its empty local calendar.
    auto vdir = std::make_unique<VdirCalendarStore>(vdirRoot, scheduler);
    if (vdir->access() == CalendarAccess::fullAccess && !vdir->calendars().isEmpty())
        return vdir;
    // Only a service that already runs: a desktop that keeps its calendars
    // there has it running, and activating it elsewhere would start it under
    // whatever home the bus was started with.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (bus && bus->isServiceRegistered(QStringLiteral("org.gnome.evolution.dataserver.Sources5")).value()) {
        const std::optional<EdsModule> module =
            EdsModule::open(edsModule.isEmpty() ? EdsModule::defaultPath() : edsModule);
        if (module) {
            if (std::unique_ptr<CalendarStore> eds = module->connectCalendar(scheduler))
                return eds;
        }
    }
    return vdir;
}

} // namespace brevane
