/*
 * Checks the four live-activity kinds: their raw names, their priority ranks and their use in a
 * hashed set. kAllLiveActivityKinds is read by index, so its order has to match both the names
 * listed here and the ranks 0 to 3. The comparison operators agree with the rank, vipWaiting being
 * the smallest.
 */
#include "core/surface/live_activity_kind.h"

#include <QSet>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(LiveActivityKind, RawValuesAreTheCaseNamesAndExact)
{
    const char16_t *names[] = {u"vipWaiting", u"meetingSoon", u"timer", u"music"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rawValue(kAllLiveActivityKinds[size_t(i)]), QStringView(names[i]).toString());
        EXPECT_EQ(liveActivityKindFromRawValue(QStringView(names[i])), kAllLiveActivityKinds[size_t(i)]);
    }
    // Matching is exact: a different case, a trailing space or a shortened name gives no value.
    for (const char16_t *bad : {u"Music", u"music ", u"VIPWaiting", u"", u"meeting"})
        EXPECT_FALSE(liveActivityKindFromRawValue(QStringView(bad)).has_value())
            << QStringView(bad).toString().toStdString();
}

TEST(LiveActivityKind, RanksFollowThePriorityOrder)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rank(kAllLiveActivityKinds[size_t(i)]), i);
    EXPECT_LT(LiveActivityKind::vipWaiting, LiveActivityKind::meetingSoon);
    EXPECT_LT(LiveActivityKind::meetingSoon, LiveActivityKind::timer);
    EXPECT_LT(LiveActivityKind::timer, LiveActivityKind::music);
    EXPECT_GE(LiveActivityKind::music, LiveActivityKind::music);
    EXPECT_GT(LiveActivityKind::music, LiveActivityKind::vipWaiting);
}

TEST(LiveActivityKind, HashesIntoASetOfFour)
{
    QSet<LiveActivityKind> set;
    for (LiveActivityKind kind : kAllLiveActivityKinds) {
        set.insert(kind);
        // The repeat must be recognised by hash and equality, or the set would exceed four.
        set.insert(kind);
    }
    EXPECT_EQ(set.size(), 4);
}

} // namespace
} // namespace brevane
