#pragma once

#include "platform/calendar/calendar_store.h"

#include <QList>

#include <functional>
#include <mutex>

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
    [[nodiscard]] QList<StoreCalendar> calendars() override
    {
        std::lock_guard lock(m_mutex);
        return m_calendars;
    }
    [[nodiscard]] QList<StoreEvent> events(
        const QDateTime &from, const QDateTime &to, const QStringList &calendarIds) override
    {
        std::function<void(const QStringList &)> hook;
        QList<StoreEvent> all;
        {
            std::lock_guard lock(m_mutex);
            hook = m_onFetch;
            all = m_events;
            ++m_fetchCount;
        }
        if (hook)
            hook(calendarIds);
        QList<StoreEvent> found;
        for (const StoreEvent &event : std::as_const(all)) {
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
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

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
    // Runs on the worker at the start of every fetch, with the calendars asked for.
    void setOnFetch(std::function<void(const QStringList &)> hook)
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
        if (m_changed)
            m_changed();
    }

private:
    mutable std::mutex m_mutex;
    CalendarAccess m_access = CalendarAccess::fullAccess;
    QList<StoreCalendar> m_calendars;
    QList<StoreEvent> m_events;
    QStringList m_ownAddresses;
    std::function<void(const QStringList &)> m_onFetch;
    std::function<void()> m_changed;
    int m_fetchCount = 0;
};

} // namespace brevane
