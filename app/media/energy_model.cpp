/*
 * Finds the busiest processes by reading the process table twice and comparing the two. One sample
 * hops from the main thread to the queue, back to the main thread for the timed gap, to the queue
 * again, and ends in publish() on the main thread. m_measuring is held over the whole path.
 */
#include "app/media/energy_model.h"

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/power/process_table.h"

#include <QPointer>
#include <QVariantMap>

namespace brevane {

using namespace Qt::StringLiterals;

EnergyModel::EnergyModel(Scheduler &scheduler, std::unique_ptr<SerialQueue> queue, QString procRoot,
    std::function<double()> monotonicSeconds, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_procRoot(std::move(procRoot))
    , m_monotonicSeconds(std::move(monotonicSeconds))
    , m_queue(std::move(queue))
{ }

EnergyModel::~EnergyModel() = default;

void EnergyModel::refresh(qint64 limit)
{
    // Requests made during a sample are dropped, not queued, and their limit is lost with them.
    if (m_measuring)
        return;
    m_measuring = true;
    Q_EMIT measuringChanged();
    if (std::exchange(m_failed, false))
        Q_EMIT failedChanged();

    QPointer<EnergyModel> self(this);
    // The root and clock are captured as copies, so the queue's work does not touch the model;
    // self is tested only back on the main thread.
    m_queue->async([self, root = m_procRoot, clock = m_monotonicSeconds, limit] {
        Reading first {ProcessTable::read(root, ProcessTable::currentUser()), clock()};
        MainQueue::async([self, first = std::move(first), limit] {
            if (!self)
                return;
            // An empty first table ends the sample as failed at once, without waiting out the gap.
            if (first.table.isEmpty()) {
                self->publish({}, true);
                return;
            }
            self->m_gap = self->m_scheduler.schedule(kGapSeconds, [self, first, limit] {
                if (self)
                    self->secondReading(first, limit);
            });
        });
    });
}

void EnergyModel::secondReading(const Reading &first, qint64 limit)
{
    QPointer<EnergyModel> self(this);
    m_queue->async([self, first, root = m_procRoot, clock = m_monotonicSeconds, limit] {
        const QList<EnergySampling::ProcessTimes> table =
            ProcessTable::read(root, ProcessTable::currentUser());
        // The elapsed time is measured because the second reading may come late: clock values of
        // 10.00 and 11.25 give 1.25 s, not the nominal gap.
        const double seconds = clock() - first.at;
        const QList<EnergyEntry> entries =
            EnergySampling::busiest(first.table, table, seconds, ProcessTable::ticksPerSecond(), limit);
        // Failure is judged by the table, not by the entries, so an empty result from a readable
        // table is no failure.
        const bool failed = table.isEmpty();
        MainQueue::async([self, entries, failed] {
            if (self)
                self->publish(entries, failed);
        });
    });
}

void EnergyModel::publish(const QList<EnergyEntry> &entries, bool failed)
{
    if (entries != m_entries) {
        m_entries = entries;
        Q_EMIT entriesChanged();
    }
    if (failed != m_failed) {
        m_failed = failed;
        Q_EMIT failedChanged();
    }
    // Cleared after the results are stored, so whoever hears measuringChanged sees the new entries
    // and can call refresh() at once; a call made from entriesChanged would still be ignored.
    m_measuring = false;
    Q_EMIT measuringChanged();
}

QVariantList EnergyModel::entriesValue() const
{
    QVariantList list;
    for (const EnergyEntry &entry : m_entries)
        list.append(
            QVariantMap {{u"id"_s, entry.id}, {u"command"_s, entry.command}, {u"impact"_s, entry.impact}});
    return list;
}

} // namespace brevane
