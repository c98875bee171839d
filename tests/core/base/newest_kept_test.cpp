#include "core/base/newest_kept.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(NewestKept, KeepsExactlyTheNewestEvenAmongItemsDatedAlike)
{
    const struct
    {
        std::vector<qint64> values;
        qsizetype keep;
        // The values of the items that stay, newest first.
        std::vector<qint64> stay;
    } cases[] = {
        {{5, 1, 4, 2, 3}, 2, {5, 4}},
        {{5, 1, 4, 2, 3}, 4, {5, 4, 3, 2}},
        {{5, 1, 4}, 3, {5, 4, 1}},
        // Ties at the cut: as many stay as the bound leaves room for.
        {{3, 7, 3, 3, 1}, 2, {7, 3}},
        {{3, 7, 3, 3, 1}, 3, {7, 3, 3}},
        // A flood dated alike is cut to the bound like any other.
        {{9, 9, 9, 9, 9, 9}, 4, {9, 9, 9, 9}},
        {{-2, -1, -3}, 1, {-1}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.values) + " keep " + std::to_string(row.keep));
        QHash<int, qint64> items;
        for (size_t i = 0; i < row.values.size(); ++i)
            items.insert(int(i), row.values[i]);
        NewestKept::keepNewest(items, row.keep, [](qint64 value) { return value; });
        std::vector<qint64> stay(items.cbegin(), items.cend());
        std::sort(stay.begin(), stay.end(), std::greater<>());
        EXPECT_EQ(stay, row.stay);
    }
}

} // namespace
} // namespace brevane
