/*
 * Works out from plain connection records when a connection runs out of time and which one is
 * given up for a newcomer; it closes nothing itself.
 */
#include "core/api/post_server_slots.h"

namespace brevane::PostServerSlots {

std::optional<qint64> deadline(const Open &open)
{
    if (open.answered)
        return std::nullopt;
    // Both limits count from acceptance: a head finished at 1500 ms moves the deadline from 2000
    // to 10000 ms, not to 11500.
    return open.acceptedAt + (open.headRead ? kRequestDeadlineMs : kHeadDeadlineMs);
}

std::optional<qsizetype> givingWay(const QList<Open> &open)
{
    std::optional<qsizetype> slowest;
    const auto slower = [](const Open &a, const Open &b) {
        if (a.headRead != b.headRead)
            return !a.headRead;
        return a.number < b.number;
    };
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (open[i].answered)
            continue;
        if (!slowest || slower(open[i], open[*slowest]))
            slowest = i;
    }
    return slowest;
}

} // namespace brevane::PostServerSlots
