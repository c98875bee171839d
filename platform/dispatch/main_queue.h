#pragma once

#include <functional>

// The main queue: work handed to the thread of the QCoreApplication, where
// every model lives. A block queued here runs from the event loop, after the
// events and blocks queued before it.
namespace brevane::MainQueue {

// Queues `block` to the main thread and returns at once. It always queues,
// also when called on the main thread, so the caller's current turn finishes
// before the block runs. Without a QCoreApplication (or once it is gone) the
// block is dropped with a warning.
void async(std::function<void()> block);

// True on the thread of the QCoreApplication (false when there is none).
[[nodiscard]] bool isMainThread();

// Blocks queued by async() that have not yet run (nor been dropped); lets a
// test pump the event loop until the main queue is empty.
[[nodiscard]] int pendingCountForTesting();

} // namespace brevane::MainQueue
