#pragma once

#include "core/calendar/calendar_grid.h"
#include "core/calendar/reminder_row.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

namespace brevane {

class Announcer;
class CalendarStore;
class ScheduledWork;
class Scheduler;
class SerialQueue;
class WallClockTimer;

// The user's open tasks for the reminders tile: by default what is due by the
// end of today (overdue ones included), in show-all mode every open task.
// Reads go through the calendar store on the model's own serial queue; a
// result is published only while the model is enabled and still in the mode
// the fetch started in. Ticking a task off is held here, not in the view, for
// the length of the check animation, so closing the panel meanwhile loses
// nothing.
//
// One instance, made by the calendar feature; main thread only. A model made
// without a store reads nothing (views and tests give it no rows).
class RemindersModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one reminders model")
    // Maps with "id", "title", "due" (date or null), "hasTime" and "color"
    // (0xAARRGGBB or null), in display order.
    Q_PROPERTY(QVariantList rows READ rowsValue NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY accessChanged FINAL)
    Q_PROPERTY(bool accessDenied READ accessDenied NOTIFY accessChanged FINAL)
    // What the user can do about denied access.
    Q_PROPERTY(QString accessHint READ accessHint NOTIFY accessChanged FINAL)
    // Where tasks come from, once a fetch found the store holding no list at
    // all; empty otherwise.
    Q_PROPERTY(QString noTaskListsHint READ noTaskListsHint NOTIFY rowsChanged FINAL)
    // The last completion failure; empty when none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged FINAL)
    // Ids whose check animation runs, completed when it ends.
    Q_PROPERTY(QStringList ticking READ ticking NOTIFY tickingChanged FINAL)

public:
    // From the press of a check button to the completion.
    static constexpr double kTickSeconds = 0.45;
    // The announcement after a completion: medium priority.
    static constexpr int kCompletedPriority = 50;

    explicit RemindersModel(QObject *parent = nullptr);
    // `wallClock` (optional) times the day change, so that a midnight passed
    // asleep or a clock set forward refetches at once; without it the
    // scheduler's delay does.
    RemindersModel(CalendarStore &store, Scheduler &scheduler, Announcer *announcer,
        WallClockTimer *wallClock = nullptr, QObject *parent = nullptr);
    ~RemindersModel() override;
    Q_DISABLE_COPY_MOVE(RemindersModel)

    // The reminders tile is on or off: on, the model follows the store and
    // the day; off, its rows are emptied.
    void setEnabled(bool enabled);
    // Default or show-all mode; refreshes when it changes.
    Q_INVOKABLE void setShowAll(bool showAll);
    // Re-reads the access and, when enabled and allowed, fetches the rows.
    Q_INVOKABLE void refresh();
    // Ticks the task off now. True when the store took it.
    Q_INVOKABLE bool complete(const QString &id);
    // A check button: the task is completed kTickSeconds later, once however
    // often it is pressed meanwhile.
    Q_INVOKABLE void tick(const QString &id);

    [[nodiscard]] const QList<ReminderRow> &rows() const { return m_rows; }
    [[nodiscard]] bool accessGranted() const { return m_accessGranted; }
    [[nodiscard]] bool accessDenied() const { return m_accessDenied; }
    [[nodiscard]] QString accessHint() const;
    [[nodiscard]] QString noTaskListsHint() const;
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    [[nodiscard]] QStringList ticking() const;
    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] bool showAll() const { return m_showAll; }
    // The clock the model measures by (the system's for a model without a store).
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] const GridCalendar &gridCalendar() const { return m_grid; }

    [[nodiscard]] QVariantList rowsValue() const;
    [[nodiscard]] QString lastErrorText() const { return m_lastError.value_or(QString()); }

    // Fetches requested whose answer has not reached the main thread yet.
    [[nodiscard]] int fetchesInFlightForTesting() const { return m_inFlight; }
    // Sets the rows as a fetch would have (views and gallery states).
    void setRowsForTesting(const QList<ReminderRow> &rows, bool granted, bool denied);

Q_SIGNALS:
    void rowsChanged();
    void accessChanged();
    void lastErrorChanged();
    void tickingChanged();

private:
    void observe();
    void scheduleDayChange();
    void setRows(QList<ReminderRow> rows, bool noLists = false);
    void setLastError(std::optional<QString> error);

    CalendarStore *m_store = nullptr;
    Scheduler *m_scheduler = nullptr;
    Announcer *m_announcer = nullptr;
    WallClockTimer *m_wallClock = nullptr;
    GridCalendar m_grid;

    QList<ReminderRow> m_rows;
    bool m_noLists = false;
    bool m_accessGranted = false;
    bool m_accessDenied = false;
    std::optional<QString> m_lastError;
    bool m_enabled = false;
    bool m_showAll = false;
    bool m_observing = false;
    // Pending completions by id, in the order they were ticked.
    std::map<QString, std::unique_ptr<ScheduledWork>> m_ticking;
    QStringList m_tickOrder;
    std::unique_ptr<ScheduledWork> m_dayChange;
    int m_inFlight = 0;
    // Last member: destroyed first, so no fetch runs once the rest is gone.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
