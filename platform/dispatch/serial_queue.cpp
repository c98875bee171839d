#include "platform/dispatch/serial_queue.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace brevane {

struct SerialQueue::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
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

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_state(std::make_shared<State>())
{
    m_worker = std::thread([state = m_state, name = threadName(m_label)] {
        pthread_setname_np(pthread_self(), name.constData());
        runTasks(state);
    });
    m_workerId = m_worker.get_id();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (std::this_thread::get_id() == m_workerId)
        m_worker.detach(); // destroyed by one of its own tasks: the worker drains and ends by itself
    else
        m_worker.join();
}

bool SerialQueue::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return false;
        m_state->tasks.push_back(std::move(task));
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
    if (std::this_thread::get_id() == m_workerId) {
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

void SerialQueue::runTasks(const std::shared_ptr<State> &state)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return !state->tasks.empty() || state->stopping; });
            if (state->tasks.empty())
                return; // stopping, and everything queued before has run
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

} // namespace brevane
