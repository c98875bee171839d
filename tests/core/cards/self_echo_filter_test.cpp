/*
 * Plays short timelines into a filter with a 2-second memory and checks which calls are reported
 * as echoes. Each call carries its own time, so no test waits on a real clock. Calls within a test
 * build on each other and must keep their order, while GoogleTest gives each test a new fixture
 * and so an empty memory.
 */
#include "core/cards/self_echo_filter.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class SelfEchoFilterTest : public ::testing::Test
{
protected:
    QDateTime at(double seconds) const { return m_start.addMSecs(qint64(seconds * 1000)); }

    SelfEchoFilter filter {2.0};
    const QString me = u"Me"_s;

private:
    const QDateTime m_start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
};

TEST_F(SelfEchoFilterTest, SecondCopyIsTheEchoAndUsesUpTheMemory)
{
    EXPECT_FALSE(filter.isEcho(me, u"hi"_s, true, at(0)));
    EXPECT_TRUE(filter.isEcho(me, u"hi"_s, true, at(0.5)));
    // The echo at 0.5 cleared the entry, so this third copy counts as a first one again.
    EXPECT_FALSE(filter.isEcho(me, u"hi"_s, true, at(1.0)));
    EXPECT_TRUE(filter.isEcho(me, u"hi"_s, true, at(1.5)));
}

TEST_F(SelfEchoFilterTest, OtherVIPsNeverCountNorFillTheMemory)
{
    EXPECT_FALSE(filter.isEcho(u"Anna"_s, u"hi"_s, false, at(0)));
    EXPECT_FALSE(filter.isEcho(u"Anna"_s, u"hi"_s, false, at(0.1)));
    EXPECT_FALSE(filter.isEcho(u"Anna"_s, u"hi"_s, true, at(0.2))) << "the other texts were remembered";
}

TEST_F(SelfEchoFilterTest, WindowBoundary)
{
    EXPECT_FALSE(filter.isEcho(me, u"exactly"_s, true, at(0)));
    // The limit is inclusive: exactly 2 s later is still an echo.
    EXPECT_TRUE(filter.isEcho(me, u"exactly"_s, true, at(2.0)));

    EXPECT_FALSE(filter.isEcho(me, u"late"_s, true, at(10)));
    EXPECT_FALSE(filter.isEcho(me, u"late"_s, true, at(12.001)));
    // This is 2.5 s after the first copy but only about 0.5 s after the second, so only the second
    // can have matched.
    EXPECT_TRUE(filter.isEcho(me, u"late"_s, true, at(12.5))) << "the late copy was remembered anew";
}

TEST_F(SelfEchoFilterTest, KeyIsNameAndText)
{
    EXPECT_FALSE(filter.isEcho(me, u"one"_s, true, at(0)));
    EXPECT_FALSE(filter.isEcho(me, u"two"_s, true, at(0.1)));
    EXPECT_FALSE(filter.isEcho(u"Me (work)"_s, u"one"_s, true, at(0.2)));
    // The separator keeps name and text apart.
    EXPECT_FALSE(filter.isEcho(u"ab"_s, u"c"_s, true, at(0.3)));
    // Joined without a separator, both pairs would read "abc".
    EXPECT_FALSE(filter.isEcho(u"a"_s, u"bc"_s, true, at(0.4)));
    EXPECT_TRUE(filter.isEcho(me, u"two"_s, true, at(0.5)));
    EXPECT_TRUE(filter.isEcho(me, u"one"_s, true, at(0.6)));
    EXPECT_FALSE(filter.isEcho(me, u"caf\u00e9"_s, true, at(0.7)));
    EXPECT_TRUE(filter.isEcho(me, u"cafe\u0301"_s, true, at(0.8))) << "canonically equivalent text";
}

} // namespace
} // namespace brevane
