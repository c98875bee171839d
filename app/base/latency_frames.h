#pragma once

namespace brevane::LatencyFrames {

// Marks in the latency trace (platform/logging/latency_trace.h) the next frame of every Qt Quick
// window on screen: when its animations advanced, its items were laid out, its scene synchronised,
// rendered, and handed to the window system. Main thread only.
void traceNextFrames();

} // namespace brevane::LatencyFrames
