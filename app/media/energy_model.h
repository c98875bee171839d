#pragma once

#include "core/media/energy_sampling.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace brevane {

class Scheduler;
class ScheduledWork;
class SerialQueue;

// The processes keeping the machine busy, for the battery window. Linux gives
// no per-process energy figure to an unprivileged user, so a sample is each
// process's CPU share between two readings of the process table about one
// second apart, taken off the main thread. Sampled only on request, one
// sample at a time; there is no timer of its own.
//
// One instance, made by the media feature; main thread only.
class EnergyModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The media feature owns the one energy model")
    // For QML: a list of maps with "id", "command" and "impact" (CPU percent).
    Q_PROPERTY(QVariantList entries READ entriesValue NOTIFY entriesChanged FINAL)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged FINAL)

public:
    // Reads `procRoot` ("/proc") on `queue`; waits the gap on `scheduler`;
    // measures the gap with `monotonicSeconds`.
    EnergyModel(Scheduler &scheduler, std::unique_ptr<SerialQueue> queue, QString procRoot,
        std::function<double()> monotonicSeconds, QObject *parent = nullptr);
    ~EnergyModel() override;
    Q_DISABLE_COPY_MOVE(EnergyModel)

    // Starts one sample keeping at most `limit` rows, unless one is running.
    Q_INVOKABLE void refresh(qint64 limit);

    [[nodiscard]] const QList<EnergyEntry> &entries() const { return m_entries; }
    [[nodiscard]] bool measuring() const { return m_measuring; }
    // The last sample could not read the process table at all.
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] QVariantList entriesValue() const;

    // The gap between the two readings, in seconds.
    static constexpr double kGapSeconds = 1.0;

Q_SIGNALS:
    void entriesChanged();
    void measuringChanged();
    void failedChanged();

private:
    struct Reading
    {
        QList<EnergySampling::ProcessTimes> table;
        double at = 0;
    };
    void secondReading(const Reading &first, qint64 limit);
    void publish(const QList<EnergyEntry> &entries, bool failed);

    Scheduler &m_scheduler;
    QString m_procRoot;
    std::function<double()> m_monotonicSeconds;
    std::unique_ptr<ScheduledWork> m_gap;
    QList<EnergyEntry> m_entries;
    bool m_measuring = false;
    bool m_failed = false;
    // Last: destroyed first, so its drain ends before the members it reads go.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
