#include "platform/dispatch/serial_queue.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace brevane {

struct SerialQueue::State
{
    std::mutex mutex;
    std::condition_variable wake;
    // Told when the worker has ended.
    std::condition_variable ended;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // A worker is there (it may be about to start); at most one at a time.
    bool running = false;
    std::thread::id workerId;
};

namespace {

// Linux keeps 15 bytes of a thread's name; cut the label there without
// splitting a UTF-8 sequence.
QByteArray threadName(const QString &label)
{
    constexpr qsizetype kLimit = 15;
    QByteArray name = label.toUtf8();
    if (name.size() <= kLimit)
        return name;
    qsizetype end = kLimit;
    while (end > 0 && (static_cast<unsigned char>(name.at(end)) & 0xC0) == 0x80)
        --end;
    name.truncate(end);
    return name;
}

} // namespace

SerialQueue::SerialQueue(QString label, std::chrono::milliseconds idleEnd)
    : m_label(std::move(label))
    , m_name(threadName(m_label))
    , m_idleEnd(idleEnd)
    , m_state(std::make_shared<State>())
{ }

SerialQueue::~SerialQueue()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_all();
    // Destroyed by one of its own tasks: the worker drains and ends by itself.
    if (std::this_thread::get_id() == m_state->workerId)
        return;
    m_state->ended.wait(lock, [&] { return !m_state->running; });
}

bool SerialQueue::enqueue(std::function<void()> task)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopping)
        return false;
    m_state->tasks.push_back(std::move(task));
    if (!m_state->running) {
        // A worker only while there is work: an idle queue costs no thread.
        m_state->running = true;
        std::thread([state = m_state, name = m_name, idleEnd = m_idleEnd] {
            pthread_setname_np(pthread_self(), name.constData());
            runTasks(state, idleEnd);
        }).detach();
    }
    m_state->wake.notify_one();
    return true;
}

void SerialQueue::async(std::function<void()> task)
{
    if (task)
        (void)enqueue(std::move(task));
}

void SerialQueue::sync(std::function<void()> task)
{
    if (!task)
        return;
    bool fromOwnTask = false;
    {
        std::lock_guard lock(m_state->mutex);
        fromOwnTask = std::this_thread::get_id() == m_state->workerId;
    }
    if (fromOwnTask) {
        // Waiting for itself would never end.
        task();
        return;
    }
    // The worker signals while holding the lock, so this frame (and the
    // variables the task refers to) cannot be gone before it lets go.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    if (!enqueue([&] {
            task();
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        }))
        return;
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

QString SerialQueue::label() const
{
    return m_label;
}

void SerialQueue::runTasks(const std::shared_ptr<State> &state, std::chrono::milliseconds idleEnd)
{
    std::unique_lock lock(state->mutex);
    state->workerId = std::this_thread::get_id();
    for (;;) {
        state->wake.wait_for(lock, idleEnd, [&] { return !state->tasks.empty() || state->stopping; });
        if (state->tasks.empty()) {
            // Stopping with everything queued before run, or idle long enough: the
            // next task starts a new worker.
            state->running = false;
            state->workerId = {};
            state->ended.notify_all();
            return;
        }
        std::function<void()> task = std::move(state->tasks.front());
        state->tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr; // what the task held goes before the queue's lock is taken again
        lock.lock();
    }
}

} // namespace brevane
