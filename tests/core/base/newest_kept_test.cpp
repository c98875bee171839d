#include "core/base/newest_kept.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The values of the items that stay, in the order the items are met.
std::vector<qint64> kept(const std::vector<qint64> &values, qsizetype keep)
{
    NewestKept::Cut cut = NewestKept::cut(values, keep);
    std::vector<qint64> stay;
    std::copy_if(values.cbegin(), values.cend(), std::back_inserter(stay),
        [&cut](qint64 value) { return NewestKept::keeps(cut, value); });
    return stay;
}

TEST(NewestKept, KeepsExactlyTheNewestEvenAmongItemsDatedAlike)
{
    const struct
    {
        std::vector<qint64> values;
        qsizetype keep;
        std::vector<qint64> stay;
    } cases[] = {
        {{5, 1, 4, 2, 3}, 2, {5, 4}},
        {{5, 1, 4, 2, 3}, 4, {5, 4, 2, 3}},
        // Ties at the cut: the first met stay, up to the bound.
        {{3, 7, 3, 3, 1}, 2, {3, 7}},
        {{3, 7, 3, 3, 1}, 3, {3, 7, 3}},
        // A flood dated alike is cut to the bound like any other.
        {{9, 9, 9, 9, 9, 9}, 4, {9, 9, 9, 9}},
        {{-2, -1, -3}, 1, {-1}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.values) + " keep " + std::to_string(row.keep));
        EXPECT_EQ(kept(row.values, row.keep), row.stay);
    }
}

} // namespace
} // namespace brevane
