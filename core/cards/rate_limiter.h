#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>

namespace brevane {

// A fixed-window counter that tells a door whether one more event may pass: the local API, the URL
// scheme and the verification-code cards each own one, with their own limit. It keeps no history of
// single events, only the start of the current window and how many events it has seen, refused ones
// included, so that a flood keeps being refused until the window ends.
//
// Shared by reference between its owner and the threads that call it; allow() may be called from any
// thread. The clock is passed in (any unit, as long as `window` uses the same one) and is called with
// the lock held, so it must not call back into the limiter.
class RateLimiter
{
public:
    using Clock = std::function<double()>;

    // Reads the clock once: the first window begins at construction.
    RateLimiter(qint64 maxEvents, double window, Clock now);

    RateLimiter(const RateLimiter &) = delete;
    RateLimiter &operator=(const RateLimiter &) = delete;

    // True when this event may pass. Every call counts, whether it passes or not. A new window begins
    // at the first call made a full window or more after the current one began (windows are not aligned
    // to a grid); a clock that goes backwards never starts one.
    [[nodiscard]] bool allow();

    [[nodiscard]] qint64 maxEvents() const { return m_maxEvents; }
    [[nodiscard]] double window() const { return m_window; }

private:
    const qint64 m_maxEvents;
    const double m_window;
    const Clock m_now;
    std::mutex m_lock;
    double m_windowStart; // guarded by m_lock
    qint64 m_count = 0; // guarded by m_lock
};

} // namespace brevane
