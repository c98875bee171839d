#pragma once

#include "platform/dispatch/scheduler.h"

#include <QDateTime>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <vector>

namespace brevane {

// A Scheduler whose clock moves only when a test says so. Work runs inside
// advance(), on the calling (main) thread, in due-time order; work due at the
// same moment runs in the order it was scheduled. Like the system scheduler,
// schedule(), now(), pendingCount() and the handles may be used from any
// thread (a server's own thread reads the clock and sets its deadlines);
// advance() and settle() belong to the main thread.
class ManualScheduler final : public Scheduler
{
public:
    // The clock starts at `start` (by default 2025-01-06 09:00:00 UTC).
    explicit ManualScheduler(QDateTime start = defaultStart());
    ~ManualScheduler() override;
    Q_DISABLE_COPY_MOVE(ManualScheduler)

    [[nodiscard]] std::unique_ptr<ScheduledWork> schedule(
        double seconds, std::function<void()> work) override;
    [[nodiscard]] QDateTime now() const override;

    // Moves the clock `seconds` forward, running every piece of work that
    // falls due on the way, including work scheduled by that work when it too
    // falls inside the window. now() reads each work's due time while it runs
    // and the end of the window afterwards. advance(0) runs what is due now.
    void advance(double seconds);

    // Work scheduled and neither run nor cancelled.
    [[nodiscard]] int pendingCount() const;

    // Seconds the clock has moved since construction.
    [[nodiscard]] double elapsed() const { return m_elapsed; }

    [[nodiscard]] static QDateTime defaultStart();

    struct Entry;

private:
    const QDateTime m_start;
    // Guards the clock and the entries; shared with the handles, which may outlive the scheduler.
    const std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
    double m_elapsed = 0;
    quint64 m_nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// Lets deferred work run (main-queue hops, queued signals), then whatever
// falls due on the clock in the next `seconds`, then what that work deferred.
void settle(ManualScheduler &scheduler, double seconds = 0);

} // namespace brevane
