#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace brevane {

// A serial queue of work: one worker thread, named after the label (the
// first 15 bytes of it, the kernel's limit), runs the tasks one at a time in
// the order they were queued. The worker is there only while there is work:
// it starts with the first task and ends once the queue has been idle for
// `idleEnd`, so a queue at rest costs no thread and no wake-up. Watchers and stores own one each
// ("com.brevane.watcher", ...) to keep blocking I/O off the main thread; work
// comes back to the main thread through MainQueue::async.
//
// async() and sync() may be called from any thread. Destruction drains: the
// running task finishes and every task queued before the destructor began
// still runs; a task queued after that (by a draining task, say) is dropped.
// The destructor then waits for the worker to end, so after it returns no task
// of this queue runs any more. Destroying the queue from one of its own tasks is
// allowed: the worker then finishes the drain on its own and is detached.
class SerialQueue
{
public:
    explicit SerialQueue(QString label, std::chrono::milliseconds idleEnd = std::chrono::seconds(10));
    ~SerialQueue();
    Q_DISABLE_COPY_MOVE(SerialQueue)

    // Queues `task` and returns at once.
    void async(std::function<void()> task);

    // Runs `task` on the queue, after everything queued before it, and waits
    // until it has finished. Called from one of this queue's own tasks it runs
    // `task` inline at once (waiting for itself would never end). As with any
    // serial queue, two queues that sync() into each other from their own
    // tasks deadlock: do not do that. A sync() that races with the queue's
    // destruction from another thread is dropped and returns at once.
    void sync(std::function<void()> task);

    [[nodiscard]] QString label() const;

private:
    struct State;

    [[nodiscard]] bool enqueue(std::function<void()> task);
    static void runTasks(const std::shared_ptr<State> &state, std::chrono::milliseconds idleEnd);

    const QString m_label;
    const QByteArray m_name;
    const std::chrono::milliseconds m_idleEnd;
    std::shared_ptr<State> m_state; // shared with the worker, which may outlive this object
};

} // namespace brevane
