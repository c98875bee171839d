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
    // Folders that gain their first calendar, or lose their last, may change the choice.
    m_folders->addChangeHandler([this] {
        const bool switched = choose();
        storeChanged(switched ? m_current.load() : m_folders.get());
    });
    if (!bus.isConnected())
        return;
    // Watched before it is looked for: a service that registers in between is not missed.
    m_watcher = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kServiceName), bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, m_watcher.get(), [this] {
        if (m_serviceOnBus)
            return;
        qCInfo(lcCalendar, "Brevane calendar: the desktop's calendar service appeared");
        m_serviceOnBus = true;
        // Not from within the signal: it may arrive while another client of
        // the service waits in a call of its own (a client made there never
        // learns the service's calendars), and a service that just took its
        // name has not published them yet.
        m_takeUp = m_scheduler.schedule(kServiceSettleSeconds, [this] { chooseAndReport(); });
    });
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, m_watcher.get(), [this] {
        if (!m_serviceOnBus)
            return;
        qCInfo(lcCalendar, "Brevane calendar: the desktop's calendar service went away");
        m_serviceOnBus = false;
        m_takeUp.reset();
        if (m_service)
            m_retired.push_back(std::move(m_service));
        chooseAndReport();
    });
    // Only a service that already runs: a desktop that keeps its calendars
    // there has it running, and activating it elsewhere would start it under
    // whatever home the bus was started with.
    QDBusConnectionInterface *registry = bus.interface();
    m_serviceOnBus = registry && registry->isServiceRegistered(QString::fromLatin1(kServiceName)).value();
    choose();
}

SystemCalendarStore::~SystemCalendarStore() = default;

bool SystemCalendarStore::choose()
{
    CalendarStore *const before = m_current.load();
    CalendarStore *next = m_folders.get();
    // A vdir tree that holds calendars was set up on purpose: it wins over the
    // service, which always has at least its empty local calendar. Without the
    // service the folders answer whatever they hold, unread here.
    const auto foldersHoldCalendars = [this] {
        return m_folders->access() == CalendarAccess::fullAccess && !m_folders->calendars().isEmpty();
    };
    if (m_serviceOnBus && !foldersHoldCalendars()) {
        if (!m_service) {
            const std::optional<EdsModule> module =
                EdsModule::open(m_edsModule.isEmpty() ? EdsModule::defaultPath() : m_edsModule);
            if (std::unique_ptr<CalendarStore> service =
                    module ? module->connectCalendar(m_scheduler) : nullptr) {
                m_service = std::move(service);
                m_service->addChangeHandler([this, store = m_service.get()] { storeChanged(store); });
            }
        }
        if (m_service)
            next = m_service.get();
    }
    if (next == before)
        return false;
    m_current.store(next);
    qCInfo(lcCalendar, "Brevane calendar: reading %s",
        next == m_folders.get() ? "the calendar folders" : "the desktop's calendar service");
    return true;
}

void SystemCalendarStore::chooseAndReport()
{
    if (choose())
        storeChanged(m_current.load());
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
