/*
 * Publishes a clock reading that changes only when the scheduler's time differs from the last one
 * seen. The repeating tick and the history's change signal both go through refresh(), and the
 * pending tick doubles as the watching flag.
 */
#include "app/prefs/recent_pane_model.h"

#include "app/cards/history_store.h"
#include "platform/dispatch/scheduler.h"

namespace brevane {

RecentPaneModel::RecentPaneModel(Scheduler &scheduler, HistoryStore *history, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_now(scheduler.now())
{
    if (history)
        m_entriesConnection =
            connect(history, &HistoryStore::entriesChanged, this, &RecentPaneModel::refresh);
}

RecentPaneModel::~RecentPaneModel()
{
    disconnect(m_entriesConnection);
}

void RecentPaneModel::setWatching(bool watching)
{
    if (watching == this->watching())
        return;
    if (watching) {
        // The reading may be stale after a time without ticks, and the first tick is a full second
        // away.
        refresh();
        scheduleTick();
    } else {
        m_tick.reset();
    }
    Q_EMIT watchingChanged();
}

void RecentPaneModel::refresh()
{
    const QDateTime now = m_scheduler.now();
    if (now == m_now)
        return;
    m_now = now;
    Q_EMIT nowChanged();
}

void RecentPaneModel::scheduleTick()
{
    // The callback schedules its own successor, so the tick repeats until setWatching(false)
    // resets m_tick.
    m_tick = m_scheduler.schedule(kTickSeconds, [this] {
        refresh();
        scheduleTick();
    });
}

} // namespace brevane
