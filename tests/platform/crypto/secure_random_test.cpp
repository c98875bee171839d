/*
 * Checks that random bytes come in the asked length and differ between calls, that zero gives an
 * empty array and a negative length no value.
 */
#include "platform/crypto/secure_random.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(SecureRandom, GivesTheAskedLengthAndFreshBytes)
{
    const auto a = SecureRandom::bytes(32);
    const auto b = SecureRandom::bytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(SecureRandom::bytes(0), QByteArray());
    EXPECT_FALSE(SecureRandom::bytes(-1).has_value());
}

} // namespace
} // namespace brevane
