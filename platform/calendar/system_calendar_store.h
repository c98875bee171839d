#pragma once

#include "platform/calendar/calendar_store.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace brevane {

class ScheduledWork;
class VdirCalendarStore;

// The store the user has: the vdir folders when they hold calendars, else the
// desktop's calendar service when it runs, else the folders (which may be set
// up later). The choice is made at the start and made again whenever that
// changes without a relaunch: the service appears on the bus (it is often
// started after the session's programs) or goes away, or the folders gain or
// lose their calendars. A client of the service once made is kept for the
// life of this store, since fetches on workers may still be reading it; a
// service that comes back gets a new one.
//
// Made and destroyed on the main thread, which watches the bus; the calls of
// CalendarStore keep their threads, each answered by the store chosen when
// it is made.
class SystemCalendarStore final : public CalendarStore
{
public:
    // The service's sources registry: the first of its names to appear.
    static constexpr const char *kServiceName = "org.gnome.evolution.dataserver.Sources5";
    // From the service's appearance to its take-up.
    static constexpr double kServiceSettleSeconds = 1.0;

    // The service is reached through the client module at `edsModule` (by
    // default EdsModule::defaultPath()); without it, the folders stay.
    SystemCalendarStore(
        const QString &vdirRoot, Scheduler &scheduler, const QString &edsModule, const QDBusConnection &bus);
    ~SystemCalendarStore() override;
    Q_DISABLE_COPY_MOVE(SystemCalendarStore)

    using CalendarStore::events;

    [[nodiscard]] CalendarAccess access() const override;
    [[nodiscard]] QString accessHint() const override;
    [[nodiscard]] QString noCalendarsHint() const override;
    [[nodiscard]] QString noTaskListsHint() const override;
    [[nodiscard]] QList<StoreCalendar> calendars() override;
    [[nodiscard]] QList<StoreEvent> events(const QDateTime &from, const QDateTime &to,
        const QStringList &calendarIds, const FetchStop &stop) override;
    [[nodiscard]] QStringList ownAddresses() override;
    [[nodiscard]] QString remindersAccessHint() const override;
    [[nodiscard]] QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) override;
    [[nodiscard]] ReminderCompletion completeReminder(
        const QString &id, const QDateTime &now, QString *error) override;
    void addChangeHandler(std::function<void()> handler) override;

    // The store answering now.
    [[nodiscard]] CalendarStore &currentForTesting() const { return *m_current.load(); }

private:
    // Answers from the folders when they hold calendars, else from the service while it is on the
    // bus (connecting to it first), else from the folders. True when the store answering changed.
    bool choose();
    // choose(), and the change reported onwards when the store answering changed.
    void chooseAndReport();
    // A change of `store`, reported onwards while it is the one answering.
    void storeChanged(const CalendarStore *store);

    Scheduler &m_scheduler;
    const QString m_edsModule;
    std::unique_ptr<VdirCalendarStore> m_folders;
    std::unique_ptr<CalendarStore> m_service;
    // Clients of a service that went away, kept for the fetches that may still read them.
    std::vector<std::unique_ptr<CalendarStore>> m_retired;
    bool m_serviceOnBus = false;
    // Either of the two above; read by workers, switched on the main thread.
    std::atomic<CalendarStore *> m_current;
    std::vector<std::function<void()>> m_changeHandlers;
    std::unique_ptr<ScheduledWork> m_takeUp;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace brevane
