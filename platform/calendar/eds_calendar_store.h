#pragma once

#include "platform/calendar/calendar_store.h"

#include <memory>

namespace brevane {

class Scheduler;

// The desktop's own calendar service (Evolution Data Server): the local
// calendars and those it syncs from online accounts. Recurrences, detached
// occurrences and exclusions are expanded by the service; changes come from
// a live view on every calendar and task list and are reported once a burst
// has settled. Tasks are read from every task list; completing one goes
// through the service, which moves a recurring task to its next occurrence,
// and is refused when the task changed since it was read.
//
// Made and destroyed on the main thread, whose event loop dispatches the
// service's signals; events() runs on a worker.
class EdsCalendarStore final : public CalendarStore
{
public:
    static constexpr double kSettleSeconds = 0.5;

    // None when the service does not answer on the session bus.
    [[nodiscard]] static std::unique_ptr<EdsCalendarStore> connect(Scheduler &scheduler);
    ~EdsCalendarStore() override;
    Q_DISABLE_COPY_MOVE(EdsCalendarStore)

    [[nodiscard]] CalendarAccess access() const override;
    [[nodiscard]] QString accessHint() const override;
    [[nodiscard]] QString noCalendarsHint() const override;
    [[nodiscard]] QString noTaskListsHint() const override;
    [[nodiscard]] QList<StoreCalendar> calendars() override;
    using CalendarStore::events;
    [[nodiscard]] QList<StoreEvent> events(const QDateTime &from, const QDateTime &to,
        const QStringList &calendarIds, const FetchStop &stop) override;
    [[nodiscard]] QStringList ownAddresses() override;
    [[nodiscard]] QString remindersAccessHint() const override;
    [[nodiscard]] QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) override;
    [[nodiscard]] ReminderCompletion completeReminder(
        const QString &id, const QDateTime &now, QString *error) override;
    void addChangeHandler(std::function<void()> handler) override;

    struct Private;

private:
    explicit EdsCalendarStore(std::unique_ptr<Private> d);

    std::unique_ptr<Private> d;
};

} // namespace brevane
