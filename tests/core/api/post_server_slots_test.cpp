/*
 * Checks how long a connection may take to send its request and which one gives way when a slot is
 * needed. deadline() returns an absolute time, or none once the connection is answered.
 * givingWay() prefers connections still sending their head to those sending a body, and within
 * each group the one accepted first.
 */
#include "core/api/post_server_slots.h"

#include <gtest/gtest.h>

namespace brevane::PostServerSlots {
namespace {

TEST(PostServerSlots, AHeadHasLessTimeThanTheWholeRequestAndAnAnsweredConnectionNone)
{
    EXPECT_EQ(deadline({.acceptedAt = 500, .headRead = false, .answered = false}), 500 + kHeadDeadlineMs);
    // Both limits count from acceptedAt, so finishing the head moves the deadline out but does not
    // restart the clock.
    EXPECT_EQ(deadline({.acceptedAt = 500, .headRead = true, .answered = false}), 500 + kRequestDeadlineMs);
    EXPECT_EQ(deadline({.acceptedAt = 500, .headRead = true, .answered = true}), std::nullopt);
    EXPECT_LT(kHeadDeadlineMs, kRequestDeadlineMs);
}

TEST(PostServerSlots, TheSlowestUnansweredConnectionGivesWay)
{
    // Accepted in the same millisecond, as a burst is: the order of acceptance decides.
    const Open oldHead {.acceptedAt = 100, .number = 3, .headRead = false, .answered = false};
    const Open newHead {.acceptedAt = 100, .number = 9, .headRead = false, .answered = false};
    const Open oldBody {.acceptedAt = 100, .number = 2, .headRead = true, .answered = false};
    const Open newBody {.acceptedAt = 100, .number = 8, .headRead = true, .answered = false};
    // Has the lowest number of the five, so a search by age alone would pick it.
    const Open answered {.acceptedAt = 100, .number = 1, .headRead = true, .answered = true};
    const struct
    {
        const char *name;
        QList<Open> open;
        // An index into open, not a connection number. Where one is expected it is 1, so a
        // function that just returned the first entry would fail.
        std::optional<qsizetype> givesWay;
    } rows[] = {
        {"the one accepted first", {newHead, oldHead, newHead}, 1},
        {"a head before a body, however old the body", {oldBody, newHead, newBody}, 1},
        {"of bodies alone, the oldest", {newBody, oldBody}, 1},
        {"never one already answered", {answered, newBody, answered}, 1},
        {"every one answered: none", {answered, answered}, std::nullopt},
        {"no slots", {}, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(givingWay(row.open), row.givesWay);
    }
}

} // namespace
} // namespace brevane::PostServerSlots
