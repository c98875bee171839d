#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace brevane::PostServerSlots {

// How long the local HTTP server lets a connection take over its request, and which connection gives
// way when every slot is taken. Any local user can open connections and send their bytes one at a
// time; without these, a handful of such clients would hold every slot and lock everyone else out.
// Pure; times in milliseconds on one clock.

// The head must be whole this long after acceptance: a client sends it in one go (the hooks' curl
// gives up after 2 s), only one holding a slot on purpose dribbles it.
inline constexpr qint64 kHeadDeadlineMs = 2000;
// The whole request, body included, this long after acceptance.
inline constexpr qint64 kRequestDeadlineMs = 10000;

// What the server knows of one open connection.
struct Open
{
    qint64 acceptedAt = 0;
    // Counts up with each acceptance: which came first, whatever the clock says.
    quint64 number = 0;
    bool headRead = false;
    // Its reply is written and on its way: it closes by itself.
    bool answered = false;

    bool operator==(const Open &) const = default;
};

// When the connection is closed without a reply unless answered before; none once answered.
[[nodiscard]] std::optional<qint64> deadline(const Open &open);

// A connection came while every slot is taken by `open`: the index of the one that gives way for it,
// the slowest to send its request: one still on its head before one on its body, and of those the one
// accepted first, which has had the longest and still has not finished (the newcomer, not yet heard,
// has had no time at all). None when every one is
// answered: the newcomer is then turned away.
[[nodiscard]] std::optional<qsizetype> givingWay(const QList<Open> &open);

} // namespace brevane::PostServerSlots
