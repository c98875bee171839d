#include "platform/calendar/system_calendar_store.h"

#include "platform/calendar/vdir_calendar_store.h"
#include "platform/dispatch/scheduler.h"
#include "platform/eds/eds_module.h"
#include "platform/logging/logging.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace brevane {

SystemCalendarStore::SystemCalendarStore(
    const QString &vdirRoot, Scheduler &scheduler, const QString &edsModule, const QDBusConnection &bus)
    : m_scheduler(scheduler)
    , m_edsModule(edsModule)
    , m_folders(std::make_unique<VdirCalendarStore>(vdirRoot, scheduler))
    , m_current(m_folders.get())
{
    m_folders->addChangeHandler([this] { storeChanged(m_folders.get()); });
    if (!bus.isConnected())
        return;
    // Watched before it is looked for: a service that registers in between is not missed.
    m_watcher = std::make_unique<QDBusServiceWatcher>(
        QString::fromLatin1(kServiceName), bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, m_watcher.get(), [this] {
        if (m_service)
            return;
        qCInfo(lcCalendar, "Brevane calendar: the desktop's calendar service appeared");
        // Not from within the signal: it may arrive while another client of
        // the service waits in a call of its own (a client made there never
        // learns the service's calendars), and a service that just took its
        // name has not published them yet.
        m_takeUp = m_scheduler.schedule(kServiceSettleSeconds, [this] {
            const CalendarStore *before = m_current.load();
            takeUpService();
            if (m_current.load() != before)
                storeChanged(m_current.load());
        });
    });
    // Only a service that already runs: a desktop that keeps its calendars
    // there has it running, and activating it elsewhere would start it under
    // whatever home the bus was started with.
    QDBusConnectionInterface *registry = bus.interface();
    if (registry && registry->isServiceRegistered(QString::fromLatin1(kServiceName)).value())
        takeUpService();
}

SystemCalendarStore::~SystemCalendarStore() = default;

void SystemCalendarStore::takeUpService()
{
    // A vdir tree that holds calendars was set up on purpose: it wins over the
    // service, which always has at least its empty local calendar.
    if (m_service || (m_folders->access() == CalendarAccess::fullAccess && !m_folders->calendars().isEmpty()))
        return;
    const std::optional<EdsModule> module =
        EdsModule::open(m_edsModule.isEmpty() ? EdsModule::defaultPath() : m_edsModule);
    if (!module)
        return;
    std::unique_ptr<CalendarStore> service = module->connectCalendar(m_scheduler);
    if (!service)
        return;
    m_service = std::move(service);
    m_service->addChangeHandler([this] { storeChanged(m_service.get()); });
    m_current.store(m_service.get());
}

void SystemCalendarStore::storeChanged(const CalendarStore *store)
{
    if (store != m_current.load())
        return;
    for (const std::function<void()> &handler : m_changeHandlers)
        handler();
}

CalendarAccess SystemCalendarStore::access() const
{
    return m_current.load()->access();
}

QString SystemCalendarStore::accessHint() const
{
    return m_current.load()->accessHint();
}

QString SystemCalendarStore::noCalendarsHint() const
{
    return m_current.load()->noCalendarsHint();
}

QString SystemCalendarStore::noTaskListsHint() const
{
    return m_current.load()->noTaskListsHint();
}

QList<StoreCalendar> SystemCalendarStore::calendars()
{
    return m_current.load()->calendars();
}

QList<StoreEvent> SystemCalendarStore::events(
    const QDateTime &from, const QDateTime &to, const QStringList &calendarIds, const FetchStop &stop)
{
    return m_current.load()->events(from, to, calendarIds, stop);
}

QStringList SystemCalendarStore::ownAddresses()
{
    return m_current.load()->ownAddresses();
}

QString SystemCalendarStore::remindersAccessHint() const
{
    return m_current.load()->remindersAccessHint();
}

QList<StoreReminder> SystemCalendarStore::reminders(const std::optional<QDateTime> &dueBefore)
{
    return m_current.load()->reminders(dueBefore);
}

ReminderCompletion SystemCalendarStore::completeReminder(
    const QString &id, const QDateTime &now, QString *error)
{
    return m_current.load()->completeReminder(id, now, error);
}

void SystemCalendarStore::addChangeHandler(std::function<void()> handler)
{
    m_changeHandlers.push_back(std::move(handler));
}

} // namespace brevane
