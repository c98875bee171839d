/*
 * Finds the oldest value that still stays by a partial sort, then judges items one at a time.
 */
#include "core/base/newest_kept.h"

#include <algorithm>

namespace brevane::NewestKept {

Cut cut(std::vector<qint64> values, qsizetype keep)
{
    Q_ASSERT(keep > 0 && qsizetype(values.size()) > keep);
    const auto first = values.end() - keep;
    std::nth_element(values.begin(), first, values.end());
    // For 5, 3, 3, 3, 1 and a keep of 2, the last two places hold 3 and 5: oldest is 3 and ties is
    // 1.
    return Cut {.oldest = *first, .ties = qsizetype(std::count(first, values.end(), *first))};
}

bool keeps(Cut &cut, qint64 value)
{
    if (value != cut.oldest)
        return value > cut.oldest;
    if (cut.ties == 0)
        return false;
    --cut.ties;
    return true;
}

} // namespace brevane::NewestKept
