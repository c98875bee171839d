#pragma once

#include "platform/instances/handover_protocol.h"
#include "platform/instances/running_copies.h"

#include <QStringList>

#include <optional>

namespace brevane {

// What a starting process does among the running copies of the user.
struct LaunchRole
{
    // Go on as the running copy; otherwise end at once with `exitCode`.
    bool run = false;
    int exitCode = 0;
    // Whether it takes the older copies over (`RunningCopies::olderCopies`):
    // only a plain launch does.
    bool takesOver = false;
    // The URLs it opens itself, having become the running copy.
    QStringList urlsToOpen;
};

// The whole wait of a URL launch for a running copy to take its URLs: a copy
// that is still starting (its first start can wait on the keyring) may take a
// while to answer.
inline constexpr int kForwardTimeoutMs = 30000;

// What a hand-over left: the URLs no copy answered, with their ids, and whether one a copy answered
// was not shown (said on standard error).
struct HandoverLeft
{
    QList<RunningCopies::Request> requests;
    bool notShown = false;
};

// A launch with brevane: URLs tries this many rounds at most of looking for the copies and handing
// over what none answered: a copy may end (taken over, quitting) between a look and a hand-over, but
// one that keeps hanging up is not asked again and again.
inline constexpr int kMaxHandoverRounds = 5;

// A plain launch (no `requests`) becomes the running copy and takes the older
// ones over; it also runs when nothing can reach it (logged). A launch with
// brevane: URLs hands them to the running copy and ends, 0 when every URL was
// shown and 1 otherwise (`notShownBefore`: an earlier hand-over of this launch
// already had a URL not shown), each URL not shown said on standard error; a
// URL a copy answered is never sent again. Only when no copy runs does it
// become the running copy and open what is left itself. It never runs beside a
// copy and never takes one over.
[[nodiscard]] LaunchRole joinRunningCopies(RunningCopies &copies,
    const QList<RunningCopies::Request> &requests, int forwardTimeoutMs = kForwardTimeoutMs,
    bool notShownBefore = false);

// For a launch with brevane: URLs, before the application itself is built (it needs no application
// object): hands them to a running copy, waiting at most `timeoutMs`, so that opening a link costs
// the desktop little more than starting this process, and prints nothing when every one is shown. It
// only forwards (it never listens or takes the lock). What is left goes to joinRunningCopies: none
// when a copy answered them all, all of them when none runs.
[[nodiscard]] HandoverLeft handOverToRunningCopy(
    RunningCopies &copies, const QList<RunningCopies::Request> &requests, int timeoutMs);

// The URLs of a launch that the launcher (app/launcher) began to hand over: its deadline's end, its
// ids and whether it had a URL not shown, taken (and removed) from this process's environment; none
// when it did not, or the ids do not match `urls`.
[[nodiscard]] std::optional<HandoverProtocol::Carried> takeCarriedHandover(qsizetype urls);

} // namespace brevane
