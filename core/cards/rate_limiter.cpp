#include "core/cards/rate_limiter.h"

#include <utility>

namespace brevane {

RateLimiter::RateLimiter(qint64 maxEvents, double window, Clock now)
    : m_maxEvents(maxEvents)
    , m_window(window)
    , m_now(std::move(now))
    , m_windowStart(m_now())
{ }

bool RateLimiter::allow()
{
    // The clock read, the window check and the count update form one step, so concurrent callers can
    // never let more than maxEvents through in one window between them.
    const std::lock_guard guard(m_lock);
    const double t = m_now();
    if (t - m_windowStart >= m_window) {
        m_windowStart = t;
        m_count = 0;
    }
    ++m_count;
    return m_count <= m_maxEvents;
}

} // namespace brevane
