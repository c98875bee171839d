#pragma once

#include <functional>

namespace brevane {

// Runs the main thread's event loop from a test until every block queued with
// MainQueue::async has run, including blocks those blocks queue (bounded by a
// few seconds so a block that keeps requeueing itself cannot hang the test),
// then deletes objects whose deletion was deferred. Call on the main thread.
void drainMainQueue();

// Pumps the main thread's event loop until `condition` holds or `timeoutMs`
// milliseconds have passed, for work that crosses threads. Returns the last
// value of `condition`. Call on the main thread.
[[nodiscard]] bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace brevane
