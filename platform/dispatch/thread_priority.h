#pragma once

namespace brevane {

// Priorities of the calling thread, for background work that must leave the
// CPU and the disk to the main thread: a long copy on a busy machine would
// otherwise compete with the event loop on equal terms.
namespace ThreadPriority {

// Lowers the calling thread (not its process) to nice 10 and to the lowest
// level of the best-effort I/O class. Best effort: a refusal changes nothing.
void lowerCurrentToBackground();

} // namespace ThreadPriority
} // namespace brevane
