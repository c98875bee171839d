#pragma once

#include "platform/instances/running_copies.h"

#include <QStringList>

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

// A plain launch (no `urls`) becomes the running copy and takes the older
// ones over; it also runs when nothing can reach it (logged). A launch with
// brevane: URLs hands them to the running copy and ends, 0 when every URL was
// taken and 1 otherwise, each URL not opened logged on its own; only when no
// copy runs does it become the running copy and open them itself. It never
// runs beside a copy and never takes one over.
[[nodiscard]] LaunchRole joinRunningCopies(
    RunningCopies &copies, const QStringList &urls, int forwardTimeoutMs = kForwardTimeoutMs);

// For a launch with brevane: URLs, before the application itself is built (it needs no application
// object): hands them to a running copy, waiting at most `timeoutMs`, so that opening a link costs
// the desktop little more than starting this process, and prints nothing when it works. It only
// forwards (it never listens or takes the lock); answers the URLs no copy took, in order: none when
// a copy took them all, all of them when none runs. What is left goes to joinRunningCopies.
[[nodiscard]] QStringList handOverToRunningCopy(
    RunningCopies &copies, const QStringList &urls, int timeoutMs);

} // namespace brevane
