/*
 * Answers the calendar interface from lists that tests replace through setters, filtering events
 * by time and calendar, and tasks by due date. One mutex guards those values, the counters and the
 * hooks; a fetch copies what it needs under the lock, releases it, runs the hook and then filters
 * its copy. Change handlers are outside the mutex, so addChangeHandler() and change() must run on
 * the same thread. completeReminder() edits the stored tasks, so a later fetch shows the result.
 */
#pragma once

#include "platform/calendar/calendar_store.h"

#include <QList>

#include <functional>
#include <mutex>
#include <vector>

namespace brevane {

// A calendar store held in memory. Tests set what it answers and, through
// `onFetch`, can hold a fetch on its worker thread to reorder results. The
// lists may be changed while a worker reads them.
class FakeCalendarStore final : public CalendarStore
{
public:
    [[nodiscard]] CalendarAccess access() const override
    {
        std::lock_guard lock(m_mutex);
        return m_access;
    }
    [[nodiscard]] QString accessHint() const override
    {
        return QStringLiteral("Calendar access is off. Test hint");
    }
    [[nodiscard]] QString noCalendarsHint() const override
    {
        return QStringLiteral("No calendars yet. Test hint.");
    }
    [[nodiscard]] QString noTaskListsHint() const override
    {
        return QStringLiteral("No task lists yet. Test hint.");
    }
    [[nodiscard]] QList<StoreCalendar> calendars() override
    {
        std::lock_guard lock(m_mutex);
        return m_calendars;
    }
    using CalendarStore::events;
    [[nodiscard]] QList<StoreEvent> events(const QDateTime &from, const QDateTime &to,
        const QStringList &calendarIds, const FetchStop &stop) override
    {
        // Copies let the hook run unlocked: it may block or call the setters without a deadlock,
        // as std::mutex is not recursive. They are taken before the hook, so a held fetch still
        // answers with the events from its start, even if setEvents() ran meanwhile.
        std::function<void(const QStringList &, const FetchStop &)> hook;
        QList<StoreEvent> all;
        {
            std::lock_guard lock(m_mutex);
            hook = m_onFetch;
            all = m_events;
            // Counted before the hook, so fetchCount() already includes a fetch that is being
            // held.
            ++m_fetchCount;
        }
        if (hook)
            hook(calendarIds, stop);
        QList<StoreEvent> found;
        for (const StoreEvent &event : std::as_const(all)) {
            // The range is half-open. For 10:00 to 11:00, an event from 9:00 to 10:00 is out,
            // since its end is not after `from`, and so is one starting at 11:00. An event from
            // 10:00 to 10:00 would fail the same end test, so the second clause admits it by its
            // start.
            const bool overlaps =
                event.start < to && (event.end > from || (event.end <= event.start && event.start >= from));
            if (calendarIds.contains(event.calendarId) && overlaps)
                found.append(event);
        }
        return found;
    }
    [[nodiscard]] QStringList ownAddresses() override
    {
        std::lock_guard lock(m_mutex);
        return m_ownAddresses;
    }
    [[nodiscard]] QString remindersAccessHint() const override
    {
        return QStringLiteral("Reminders access is off. Test hint.");
    }
    [[nodiscard]] QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) override
    {
        // Same order as in events(): copy and count under the lock, run the hook without it, then
        // filter the copy.
        std::function<void()> hook;
        QList<StoreReminder> all;
        {
            std::lock_guard lock(m_mutex);
            hook = m_onReminderFetch;
            all = m_reminders;
            ++m_reminderFetchCount;
        }
        if (hook)
            hook();
        QList<StoreReminder> found;
        for (const StoreReminder &reminder : std::as_const(all)) {
            // Without a limit every task is returned. With one, tasks that have no due date are
            // left out, and so is a task due exactly at the limit.
            if (!dueBefore || (reminder.due && *reminder.due < *dueBefore))
                found.append(reminder);
        }
        return found;
    }
    // Completes by removing the task, or answers what setCompletion() set.
    [[nodiscard]] ReminderCompletion completeReminder(
        const QString &id, const QDateTime &, QString *error) override
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the outcome is decided, so completed() also lists refused calls and ids
        // that match no task.
        m_completed.append(id);
        if (m_completion != ReminderCompletion::completed) {
            if (error)
                *error = QStringLiteral("refused by the test");
            return m_completion;
        }
        // removeIf() returns how many tasks it removed. Completing one id twice therefore gives
        // completed and then gone, unless the task was set again in between.
        if (m_reminders.removeIf([&](const StoreReminder &reminder) { return reminder.id == id; }) == 0)
            return ReminderCompletion::gone;
        return ReminderCompletion::completed;
    }
    void addChangeHandler(std::function<void()> handler) override { m_changed.push_back(std::move(handler)); }

    void setReminders(QList<StoreReminder> reminders)
    {
        std::lock_guard lock(m_mutex);
        m_reminders = std::move(reminders);
    }
    void setCompletion(ReminderCompletion completion)
    {
        std::lock_guard lock(m_mutex);
        m_completion = completion;
    }
    // Ids completeReminder() was called with, in order.
    [[nodiscard]] QStringList completed() const
    {
        std::lock_guard lock(m_mutex);
        return m_completed;
    }
    // Runs on the worker at the start of every task fetch.
    void setOnReminderFetch(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_onReminderFetch = std::move(hook);
    }
    [[nodiscard]] int reminderFetchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_reminderFetchCount;
    }

    void setAccess(CalendarAccess access)
    {
        std::lock_guard lock(m_mutex);
        m_access = access;
    }
    void setCalendars(QList<StoreCalendar> calendars)
    {
        std::lock_guard lock(m_mutex);
        m_calendars = std::move(calendars);
    }
    void setEvents(QList<StoreEvent> events)
    {
        std::lock_guard lock(m_mutex);
        m_events = std::move(events);
    }
    void setOwnAddresses(QStringList addresses)
    {
        std::lock_guard lock(m_mutex);
        m_ownAddresses = std::move(addresses);
    }
    // Runs on the worker at the start of every fetch, with the calendars asked
    // for and the fetch's stop flag.
    void setOnFetch(std::function<void(const QStringList &, const FetchStop &)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_onFetch = std::move(hook);
    }
    [[nodiscard]] int fetchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_fetchCount;
    }
    // As the store reports a change (main thread).
    void change()
    {
        // Handlers run without the lock held, so they may call back into the store at once.
        for (const std::function<void()> &handler : m_changed)
            handler();
    }

private:
    // Mutable so that const readers such as access() can lock it.
    mutable std::mutex m_mutex;
    CalendarAccess m_access = CalendarAccess::fullAccess;
    QList<StoreCalendar> m_calendars;
    QList<StoreEvent> m_events;
    QStringList m_ownAddresses;
    std::function<void(const QStringList &, const FetchStop &)> m_onFetch;
    std::vector<std::function<void()>> m_changed;
    int m_fetchCount = 0;
    QList<StoreReminder> m_reminders;
    ReminderCompletion m_completion = ReminderCompletion::completed;
    QStringList m_completed;
    std::function<void()> m_onReminderFetch;
    int m_reminderFetchCount = 0;
};

} // namespace brevane
