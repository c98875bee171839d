#pragma once

// The stages of a card's way from a client's call to the screen, for the card latency bench
// (bench/card_latency_bench.sh): off unless QT_LOGGING_RULES="brevane.latency.debug=true". Each line
// names the stage and the monotonic clock in microseconds, the clock the bench's probe reads, so
// the bench can lay the stages beside the call, the X server's damage and the first changed pixel.
namespace brevane::LatencyTrace {

[[nodiscard]] bool on();
// Any thread; `stage` is a literal.
void mark(const char *stage);

} // namespace brevane::LatencyTrace
