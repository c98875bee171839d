#pragma once

#include "core/calendar/store_event.h"
#include "core/calendar/store_reminder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class Scheduler;
class SystemCalendarStore;
class UserDefaults;

// How far the application may read the user's calendars. The numbers are the
// ones the calendar's log lines show.
enum class CalendarAccess {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4,
};

// Set by whoever asked for a fetch to end it early (its owner is going away);
// a fetch that sees it set returns what it has found so far.
using FetchStop = std::atomic<bool>;

// The user's calendars, wherever the desktop keeps them: the desktop's
// calendar service or vdir folders. The calendar model reads events through
// it and the reminders model the user's open tasks.
//
// Made on the main thread and destroyed there. access(), accessHint() and
// addChangeHandler() belong to the main thread; calendars(), events(),
// ownAddresses(), reminders() and completeReminder() block on I/O and may be
// called from the main thread and from worker threads at the same time (the
// calendar and the reminders each fetch on a queue of their own).
class CalendarStore
{
public:
    // Inline: the service client module derives from it without linking this layer.
    virtual ~CalendarStore() = default;

    // There is no permission prompt: a store that answers (a folder that is
    // readable, or none yet) is full access, anything else denied.
    [[nodiscard]] virtual CalendarAccess access() const = 0;
    // What the user can do about denied access, said in the calendar section.
    [[nodiscard]] virtual QString accessHint() const = 0;
    // Where calendars come from, said in the calendar section while the
    // store has none: a person who set nothing up yet learns what to set up.
    [[nodiscard]] virtual QString noCalendarsHint() const = 0;
    // The same for tasks, said in the reminders section.
    [[nodiscard]] virtual QString noTaskListsHint() const = 0;
    // Every event calendar, in the store's own order.
    [[nodiscard]] virtual QList<StoreCalendar> calendars() = 0;
    // Every occurrence in the given calendars that overlaps [from, to): an
    // occurrence ending after `from` and starting before `to` (one without
    // duration counts when it starts within). Unreadable items are skipped:
    // a failed read is an empty result. A fetch keeps to a budget of
    // occurrences and time, so that a series no person keeps (one every
    // second, forever) costs little and leaves the rest of the calendar shown;
    // `stop` ends it early.
    [[nodiscard]] virtual QList<StoreEvent> events(const QDateTime &from, const QDateTime &to,
        const QStringList &calendarIds, const FetchStop &stop) = 0;
    [[nodiscard]] QList<StoreEvent> events(
        const QDateTime &from, const QDateTime &to, const QStringList &calendarIds)
    {
        const FetchStop never {false};
        return events(from, to, calendarIds, never);
    }
    // The user's own calendar addresses, where the store knows them.
    [[nodiscard]] virtual QStringList ownAddresses() = 0;
    // What the user can do about denied access, said in the reminders section.
    [[nodiscard]] virtual QString remindersAccessHint() const = 0;
    // Every open task of every task list: with `dueBefore`, those due before
    // it (overdue ones included); without, every open task, undated ones too.
    // Unreadable items are skipped.
    [[nodiscard]] virtual QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) = 0;
    // Ticks off the task `id` names, as of `now`: a recurring task moves on to
    // its next occurrence, any other is marked completed. `error` receives
    // why a refusal happened, for the log.
    [[nodiscard]] virtual ReminderCompletion completeReminder(
        const QString &id, const QDateTime &now, QString *error) = 0;
    // Each handler is called on the main thread, once per burst of changes,
    // after the store's contents changed: the calendar and the reminders
    // both follow the store.
    virtual void addChangeHandler(std::function<void()> handler) = 0;
};

// The vdir root: XDG_DATA_HOME/calendars, or ~/.local/share/calendars.
[[nodiscard]] QString defaultVdirRoot();

// The store the user has (see SystemCalendarStore), on the session bus.
[[nodiscard]] std::unique_ptr<SystemCalendarStore> makeSystemCalendarStore(
    const QString &vdirRoot, Scheduler &scheduler, const QString &edsModule = {});

} // namespace brevane
