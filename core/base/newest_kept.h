#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

namespace brevane::NewestKept {

// Which of many items stay when only the `keep` newest go on, each item known by one value where
// larger is newer (a date, a cursor): every item newer than `oldest`, and the first `ties` met of
// those at exactly `oldest`. Ties are counted so that a flood of items dated alike is cut to `keep`
// like any other.
struct Cut
{
    qint64 oldest = 0;
    qsizetype ties = 0;
};

// The cut for these values, one per item; there are more of them than `keep` (at least one).
[[nodiscard]] Cut cut(std::vector<qint64> values, qsizetype keep);

// Whether the item with `value` stays; asked once per item, as each tie it keeps uses one up.
[[nodiscard]] bool keeps(Cut &cut, qint64 value);

// Cuts `items` (a QHash) down to the `keep` whose valueOf(item) is largest; nothing when no more are there.
template<typename Items, typename ValueOf>
void keepNewest(Items &items, qsizetype keep, ValueOf valueOf)
{
    if (items.size() <= keep)
        return;
    std::vector<qint64> values;
    values.reserve(size_t(items.size()));
    for (const auto &item : std::as_const(items))
        values.push_back(valueOf(item));
    Cut kept = cut(std::move(values), keep);
    items.removeIf([&](const auto &entry) { return !keeps(kept, valueOf(entry.value())); });
}

} // namespace brevane::NewestKept
