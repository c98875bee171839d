#include "platform/logging/latency_trace.h"

#include <QLoggingCategory>

#include <chrono>

// Beside the trace rather than with the other categories: only the stages of the card's way use it.
Q_LOGGING_CATEGORY(lcLatency, "brevane.latency", QtInfoMsg)

namespace brevane::LatencyTrace {

bool on()
{
    return lcLatency().isDebugEnabled();
}

void mark(const char *stage)
{
    if (!on())
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    qCDebug(lcLatency, "Brevane latency: %s %lld", stage,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

} // namespace brevane::LatencyTrace
