/*
 * Keeps scheduled work in a list of shared entries and runs it from advance(), which steps a
 * virtual clock from one due time to the next. schedule() adds an entry and returns a handle onto
 * the same entry, so cancelling and running both work by clearing its pending flag under one mutex
 * that handles and scheduler share. The mutex is not recursive, so work runs, and its captures are
 * destroyed, with it released.
 */
#include "tests/fakes/manual_scheduler.h"

#include "tests/fakes/main_queue_pump.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brevane {

struct ManualScheduler::Entry
{
    double due = 0;
    quint64 sequence = 0;
    std::function<void()> work;
    bool pending = true;
};

namespace {

class ManualWork final : public ScheduledWork
{
public:
    ManualWork(std::shared_ptr<std::mutex> mutex, std::shared_ptr<ManualScheduler::Entry> entry)
        : m_mutex(std::move(mutex))
        , m_entry(std::move(entry))
    { }
    // Dropping the handle cancels the work, so a caller has to keep it for as long as the work
    // should still run.
    ~ManualWork() override { cancel(); }

    void cancel() override
    {
        std::function<void()> dropped;
        {
            const std::lock_guard lock(*m_mutex);
            m_entry->pending = false;
            dropped = std::exchange(m_entry->work, {});
        }
        // What the work captured is released outside the lock.
    }

    bool isPending() const override
    {
        const std::lock_guard lock(*m_mutex);
        return m_entry->pending;
    }

private:
    std::shared_ptr<std::mutex> m_mutex;
    std::shared_ptr<ManualScheduler::Entry> m_entry;
};

} // namespace

ManualScheduler::ManualScheduler(QDateTime start)
    : m_start(std::move(start))
{ }

ManualScheduler::~ManualScheduler() = default;

QDateTime ManualScheduler::defaultStart()
{
    return QDateTime(QDate(2025, 1, 6), QTime(9, 0), QTimeZone::utc());
}

std::unique_ptr<ScheduledWork> ManualScheduler::schedule(double seconds, std::function<void()> work)
{
    auto entry = std::make_shared<Entry>();
    entry->work = std::move(work);
    const std::lock_guard lock(*m_mutex);
    // NaN and negative delays count as zero: with the clock at 10, a delay of -3 is due at 10, not
    // 7.
    entry->due = m_elapsed + ((std::isnan(seconds) || seconds < 0) ? 0.0 : seconds);
    entry->sequence = m_nextSequence++;
    m_entries.push_back(entry);
    return std::make_unique<ManualWork>(m_mutex, entry);
}

QDateTime ManualScheduler::now() const
{
    const std::lock_guard lock(*m_mutex);
    // Rounds to the nearest millisecond, so 1.2346 s elapsed reads as start plus 1235 ms.
    return m_start.addMSecs(std::llround(m_elapsed * 1000.0));
}

void ManualScheduler::advance(double seconds)
{
    std::unique_lock lock(*m_mutex);
    const double end = m_elapsed + std::max(0.0, seconds);
    for (;;) {
        // Cancelled entries stay in the list until this sweep, which runs again after each piece
        // of work because that work may have cancelled others.
        std::erase_if(m_entries, [](const auto &entry) { return !entry->pending; });
        const auto next =
            std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
                return std::pair(a->due, a->sequence) < std::pair(b->due, b->sequence);
            });
        if (next == m_entries.end() || (*next)->due > end)
            break;
        const std::shared_ptr<Entry> entry = *next;
        m_elapsed = std::max(m_elapsed, entry->due);
        // Cleared before the call, so the work sees its own handle as no longer pending and the
        // next sweep removes the entry.
        entry->pending = false;
        std::function<void()> work = std::exchange(entry->work, {});
        // The work may schedule, cancel or read the clock itself.
        lock.unlock();
        if (work)
            work();
        // Destroys the captures before relocking; a captured handle locks the same mutex in its
        // destructor.
        work = nullptr;
        lock.lock();
    }
    m_elapsed = end;
}

int ManualScheduler::pendingCount() const
{
    const std::lock_guard lock(*m_mutex);
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) { return entry->pending; }));
}

void settle(ManualScheduler &scheduler, double seconds)
{
    drainMainQueue();
    QCoreApplication::processEvents();
    scheduler.advance(seconds);
    drainMainQueue();
    QCoreApplication::processEvents();
}

} // namespace brevane
