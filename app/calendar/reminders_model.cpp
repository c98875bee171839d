/*
 * Keeps a list of open reminders in step with the calendar store. refresh reads the access on the
 * calling thread, fetches on a serial queue and posts the rows back to the main queue, where
 * setRows publishes them. The first setEnabled(true) hooks refresh to store changes, application
 * activation and the start of each day. tick delays complete by a moment, and complete takes the
 * finished row out without waiting for a fetch. Background work uses copies of the window, mode
 * and grid, and touches model state only once back on the main queue.
 */
#include "app/calendar/reminders_model.h"

#include "platform/accessibility/announcer.h"
#include "platform/calendar/calendar_store.h"
#include "platform/clock/wall_clock_timer.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

namespace brevane {

RemindersModel::RemindersModel(QObject *parent)
    : QObject(parent)
{ }

// The time zone and first weekday are read once here, and the day limit and the rows are worked
// out with them from then on.
RemindersModel::RemindersModel(CalendarStore &store, Scheduler &scheduler, Announcer *announcer,
    WallClockTimer *wallClock, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_scheduler(&scheduler)
    , m_announcer(announcer)
    , m_wallClock(wallClock)
    , m_grid {QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek()}
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.brevane.reminders")))
{ }

RemindersModel::~RemindersModel()
{
    // Drain the fetches while the rest of the model still exists; their
    // results find the model gone and are dropped.
    m_queue.reset();
}

QDateTime RemindersModel::now() const
{
    return m_scheduler ? m_scheduler->now() : QDateTime::currentDateTimeUtc();
}

QString RemindersModel::accessHint() const
{
    return m_store ? m_store->remindersAccessHint() : QString();
}

void RemindersModel::setEnabled(bool enabled)
{
    // Set before anything else: refresh fetches only while this is true, and a fetch returning
    // while the tile is off sees false and cannot refill the emptied rows.
    m_enabled = enabled;
    if (!enabled) {
        setRows({});
        return;
    }
    observe();
    refresh();
}

void RemindersModel::observe()
{
    // The store is tested first, so a model without one is not marked as observing. The exchange
    // tests and sets the flag in one step.
    if (!m_store || std::exchange(m_observing, true))
        return;
    // Registered once for the model's life, also while it is disabled: a
    // refresh then only updates the access flags.
    m_store->addChangeHandler([model = QPointer<RemindersModel>(this)] {
        // The handler can outlive the model, which may also go away between posting and running,
        // so the pointer is tested both times.
        if (model)
            MainQueue::async([model] {
                if (model)
                    model->refresh();
            });
    });
    // Without a GUI application only this trigger is missing. Because refresh re-reads the access,
    // a permission changed while the user was elsewhere is noticed on return.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refresh();
            });
    }
    scheduleDayChange();
}

// Needs m_scheduler, which holds because observe returns early without a store and the constructor
// sets both together. Each firing arms the next day.
void RemindersModel::scheduleDayChange()
{
    // "Due by today" moves at midnight; one wake-up a day, none in between.
    m_dayChange = scheduleAtNextDay(now(), m_grid.zone, m_wallClock, *m_scheduler, [this] {
        refresh();
        scheduleDayChange();
    });
}

void RemindersModel::setShowAll(bool showAll)
{
    if (showAll == m_showAll)
        return;
    // Changed before the refresh, so a fetch still running for the other mode no longer matches
    // when it returns. The old rows stay visible until the new ones arrive.
    m_showAll = showAll;
    refresh();
}

void RemindersModel::refresh()
{
    if (!m_store)
        return;
    const CalendarAccess access = m_store->access();
    // Write-only access counts as denied because tasks could not be read. A state outside these
    // and full access leaves both flags false.
    const bool denied = access == CalendarAccess::restricted || access == CalendarAccess::denied
        || access == CalendarAccess::writeOnly;
    const bool granted = access == CalendarAccess::fullAccess;
    if (granted != m_accessGranted || denied != m_accessDenied) {
        // Both flags change before the signal, so a listener reads a matching pair.
        m_accessGranted = granted;
        m_accessDenied = denied;
        Q_EMIT accessChanged();
    }
    if (!granted || !m_enabled)
        return;
    const QDateTime current = now();
    // The default window has no start: overdue tasks of earlier days are listed too.
    std::optional<QDateTime> end;
    if (!m_showAll) {
        const QDate tomorrow = current.toTimeZone(m_grid.zone).date().addDays(1);
        // On a Tuesday at 15:20 the limit is the start of Wednesday, so a task due at 23:30 still
        // falls inside. Asking for the start of the day, not adding 24 hours, stays right on days
        // when the clocks change.
        end = tomorrow.isValid() ? tomorrow.startOfDay(m_grid.zone) : current;
    }
    ++m_inFlight;
    // The store is captured as a bare pointer, so it must stay alive until the destructor has
    // drained the queue.
    m_queue->async(
        [model = QPointer<RemindersModel>(this), store = m_store, end, showAll = m_showAll, grid = m_grid] {
            QList<ReminderRow> rows = ReminderRow::rows(store->reminders(end), showAll, grid);
            // Folders hold tasks and events alike, and the service always has
            // a list of its own: a store without any calendar has no list.
            const bool noLists = rows.isEmpty() && store->calendars().isEmpty();
            MainQueue::async([model, showAll, noLists, rows = std::move(rows)]() mutable {
                if (!model)
                    return;
                // Counted down before the checks below, so dropped results do not leave the count
                // too high.
                --model->m_inFlight;
                if (!model->m_enabled || model->m_showAll != showAll)
                    return;
                model->setRows(std::move(rows), noLists);
            });
        });
}

bool RemindersModel::complete(const QString &id)
{
    if (!m_store)
        return false;
    QString why;
    switch (m_store->completeReminder(id, now(), &why)) {
    case ReminderCompletion::completed: {
        setLastError(std::nullopt);
        QList<ReminderRow> rows = m_rows;
        // An id that is not listed still counts as completed; the rows are then left alone.
        if (rows.removeIf([&](const ReminderRow &row) { return row.id == id; }) > 0)
            setRows(std::move(rows));
        return true;
    }
    case ReminderCompletion::gone:
        setLastError(QStringLiteral("That reminder is gone from your task list."));
        // Fetches again so that the stale row leaves the list. A refusal keeps its row, and the
        // task can be tried again.
        refresh();
        return false;
    case ReminderCompletion::refused:
        qCWarning(lcCalendar).noquote()
            << QStringLiteral("Brevane reminders: could not complete a reminder: ") + why;
        setLastError(QStringLiteral("Reminders didn't accept the change. Try again in your task app."));
        return false;
    }
    return false;
}

void RemindersModel::tick(const QString &id)
{
    // An id stays in m_ticking until its work has finished, so repeated presses schedule nothing
    // more.
    if (!m_scheduler || m_ticking.count(id))
        return;
    m_tickOrder.append(id);
    m_ticking.emplace(id, m_scheduler->schedule(kTickSeconds, [this, id] {
        // Completed while the id still counts as ticking, so the row goes before its check mark
        // would. After a failure the mark is lifted and nothing is announced.
        const bool completed = complete(id);
        // The work is running: drop its handle only after it is done with its captures.
        MainQueue::async([model = QPointer<RemindersModel>(this), id] {
            if (!model)
                return;
            model->m_ticking.erase(id);
        });
        m_tickOrder.removeAll(id);
        Q_EMIT tickingChanged();
        if (completed && m_announcer)
            m_announcer->announce(QStringLiteral("Completed"), kCompletedPriority);
    }));
    Q_EMIT tickingChanged();
}

QStringList RemindersModel::ticking() const
{
    // The map is sorted by id, so the order of the presses comes from this separate list.
    return m_tickOrder;
}

void RemindersModel::setRows(QList<ReminderRow> rows, bool noLists)
{
    // Both values are compared because they share one signal: an empty list that stays empty still
    // announces a changed m_noLists.
    if (rows == m_rows && noLists == m_noLists)
        return;
    m_rows = std::move(rows);
    m_noLists = noLists;
    Q_EMIT rowsChanged();
}

QString RemindersModel::noTaskListsHint() const
{
    // m_noLists keeps its value when access is lost, as refresh then returns before fetching, so
    // access is tested here too.
    return m_store && m_noLists && m_accessGranted ? m_store->noTaskListsHint() : QString();
}

void RemindersModel::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void RemindersModel::setRowsForTesting(const QList<ReminderRow> &rows, bool granted, bool denied)
{
    if (granted != m_accessGranted || denied != m_accessDenied) {
        m_accessGranted = granted;
        m_accessDenied = denied;
        Q_EMIT accessChanged();
    }
    // Leaves noLists at false, which clears the hint of an earlier fetch.
    setRows(rows);
}

QVariantList RemindersModel::rowsValue() const
{
    QVariantList list;
    for (const ReminderRow &row : m_rows) {
        // A missing due date or color is stored as an invalid variant, so each map has the same
        // keys.
        list.append(QVariantMap {
            {QStringLiteral("id"), row.id},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("due"), row.due ? QVariant(*row.due) : QVariant()},
            {QStringLiteral("hasTime"), row.hasTime},
            {QStringLiteral("color"), row.color ? QVariant(*row.color) : QVariant()},
        });
    }
    return list;
}

} // namespace brevane
