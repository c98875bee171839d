#include "core/cards/rate_limiter.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A clock the test sets by hand.
class RateLimiterTest : public ::testing::Test
{
protected:
    double m_time = 0;
    RateLimiter::Clock clock()
    {
        return [this] { return m_time; };
    }
    bool allowAt(RateLimiter &limiter, double t)
    {
        m_time = t;
        return limiter.allow();
    }
};

TEST_F(RateLimiterTest, LimitPerWindowAndNewWindowAfterAFullWindow)
{
    RateLimiter limiter(12, 10, clock());
    EXPECT_EQ(limiter.maxEvents(), 12);
    EXPECT_EQ(limiter.window(), 10);
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(allowAt(limiter, 0)) << "call " << i;
    EXPECT_FALSE(allowAt(limiter, 0));
    EXPECT_FALSE(allowAt(limiter, 9.9));
    // The new window begins at this call (10), not on a grid: it runs to 20.
    EXPECT_TRUE(allowAt(limiter, 10));
    for (int i = 2; i <= 12; ++i)
        EXPECT_TRUE(allowAt(limiter, 19.9)) << "call " << i;
    EXPECT_FALSE(allowAt(limiter, 19.9));
    EXPECT_TRUE(allowAt(limiter, 20));
}

TEST_F(RateLimiterTest, RefusedCallsCountAndKeepTheWindow)
{
    RateLimiter limiter(6, 60, clock());
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(allowAt(limiter, 0));
    EXPECT_FALSE(allowAt(limiter, 30));
    EXPECT_FALSE(allowAt(limiter, 59));
    EXPECT_TRUE(allowAt(limiter, 60));
}

TEST_F(RateLimiterTest, FirstWindowStartsAtConstruction)
{
    m_time = 100;
    RateLimiter limiter(1, 10, clock());
    EXPECT_TRUE(allowAt(limiter, 105));
    EXPECT_FALSE(allowAt(limiter, 109.9));
    // 125 is a full window after 100: a new window opens there and runs to 135.
    EXPECT_TRUE(allowAt(limiter, 125));
    EXPECT_FALSE(allowAt(limiter, 134));
    EXPECT_TRUE(allowAt(limiter, 135));
}

TEST_F(RateLimiterTest, ClockReadOnceAtConstructionAndOncePerCall)
{
    int reads = 0;
    RateLimiter limiter(5, 10, [&reads] {
        ++reads;
        return 0.0;
    });
    EXPECT_EQ(reads, 1);
    (void)limiter.allow();
    (void)limiter.allow();
    EXPECT_EQ(reads, 3);
}

TEST_F(RateLimiterTest, ClockGoingBackwardsNeverResetsTheWindow)
{
    RateLimiter limiter(2, 10, clock());
    EXPECT_TRUE(allowAt(limiter, 5));
    EXPECT_TRUE(allowAt(limiter, -1000));
    EXPECT_FALSE(allowAt(limiter, -1000));
    EXPECT_FALSE(allowAt(limiter, 9));
    EXPECT_TRUE(allowAt(limiter, 10));
}

TEST_F(RateLimiterTest, ZeroLimitRefusesEverything)
{
    RateLimiter limiter(0, 10, clock());
    EXPECT_FALSE(allowAt(limiter, 0));
    EXPECT_FALSE(allowAt(limiter, 50));
}

// Each call's clock reading, recorded by the calling thread. The clock runs under the limiter's lock.
thread_local double t_lastReading = 0;

TEST(RateLimiterThreads, ConcurrentCallersNeverExceedTheLimitPerWindow)
{
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 5000;
    constexpr qint64 kMax = 7;
    constexpr double kWindow = 1.0;

    // A clock that ticks on every read, so windows keep turning over while the threads run. It is
    // only ever read under the limiter's lock (and once before any thread starts), so a plain counter
    // suffices: a race here would be a fault of the limiter.
    long long ticks = 0;
    RateLimiter limiter(kMax, kWindow, [&ticks] {
        ++ticks;
        t_lastReading = double(ticks) * 0.01;
        return t_lastReading;
    });
    const double start = double(ticks) * 0.01;

    std::vector<std::vector<std::pair<double, bool>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&limiter, &out = results[i]] {
            out.reserve(kCallsPerThread);
            for (int n = 0; n < kCallsPerThread; ++n) {
                const bool allowed = limiter.allow();
                out.emplace_back(t_lastReading, allowed);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    std::vector<std::pair<double, bool>> calls;
    for (const auto &perThread : results)
        calls.insert(calls.end(), perThread.begin(), perThread.end());
    std::sort(calls.begin(), calls.end());
    ASSERT_EQ(calls.size(), size_t(kThreads * kCallsPerThread));

    // Every reading is distinct, so sorting restores the order in which the limiter saw the calls.
    // Replaying them one by one must give the very same answers, and no window may pass more than kMax.
    double windowStart = start;
    qint64 count = 0;
    qint64 allowedInWindow = 0;
    qint64 allowedTotal = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto [t, allowed] = calls[i];
        if (i > 0) {
            ASSERT_LT(calls[i - 1].first, t) << "two calls read the same clock tick";
        }
        if (t - windowStart >= kWindow) {
            windowStart = t;
            count = 0;
            allowedInWindow = 0;
        }
        ++count;
        ASSERT_EQ(allowed, count <= kMax) << "call at " << t;
        allowedInWindow += allowed ? 1 : 0;
        allowedTotal += allowed ? 1 : 0;
        ASSERT_LE(allowedInWindow, kMax);
    }
    EXPECT_GT(allowedTotal, kMax); // windows did turn over
}

TEST(RateLimiterThreads, FrozenClockLetsExactlyMaxEventsThrough)
{
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 2000;
    RateLimiter limiter(60, 10, [] { return 0.0; });
    std::vector<int> passed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&limiter, &n = passed[i]] {
            for (int k = 0; k < kCallsPerThread; ++k)
                n += limiter.allow() ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    int total = 0;
    for (int n : passed)
        total += n;
    EXPECT_EQ(total, 60);
}

} // namespace
} // namespace brevane
