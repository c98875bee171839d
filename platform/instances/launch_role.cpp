#include "platform/instances/launch_role.h"

#include "platform/instances/direct_handover.h"
#include "platform/logging/logging.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace brevane {
namespace {

// The launcher waits for a copy to take a link as long as a URL launch of the program does.
static_assert(DirectHandover::kForwardTimeoutMs == kForwardTimeoutMs);

using Handover = RunningCopies::Handover;
using Joined = RunningCopies::Joined;

// Enough of a URL to tell which one it was: a URL may be any length, and its
// encoded form keeps control characters out of the log.
QString shortForm(const QString &url)
{
    constexpr qsizetype kShown = 80;
    const QString encoded = QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    return encoded.size() <= kShown ? encoded : encoded.left(kShown) + QStringLiteral("…");
}

} // namespace

QStringList handOverToRunningCopy(RunningCopies &copies, const QStringList &urls, int timeoutMs)
{
    if (urls.isEmpty())
        return {};
    const QList<Handover> outcomes = copies.forwardURLs(urls, std::max(timeoutMs, 0));
    QStringList left;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (outcomes.value(i, Handover::notTaken) != Handover::taken)
            left.append(urls[i]);
    }
    return left;
}

LaunchRole joinRunningCopies(RunningCopies &copies, const QStringList &urls, int forwardTimeoutMs)
{
    if (urls.isEmpty()) {
        if (copies.join(RunningCopies::Join::always) != Joined::listening)
            qCWarning(lcShell).noquote() << QStringLiteral("Brevane: other copies cannot reach this one");
        return {.run = true, .exitCode = 0, .takesOver = true, .urlsToOpen = {}};
    }

    const QDeadlineTimer deadline(std::max(forwardTimeoutMs, 0));
    QList<Handover> outcomes(urls.size(), Handover::notTaken);
    Joined joined = Joined::unreachable;
    for (;;) {
        QList<qsizetype> pending;
        QStringList pendingURLs;
        for (qsizetype i = 0; i < urls.size(); ++i) {
            if (outcomes[i] != Handover::taken) {
                pending.append(i);
                pendingURLs.append(urls[i]);
            }
        }
        joined = copies.join(RunningCopies::Join::whenNoneRuns);
        if (joined == Joined::listening)
            return {.run = true, .exitCode = 0, .takesOver = false, .urlsToOpen = pendingURLs};

        const QList<Handover> results =
            copies.forwardURLs(pendingURLs, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        for (qsizetype j = 0; j < pending.size(); ++j)
            outcomes[pending[j]] = results.value(j, Handover::notTaken);
        const bool settled = std::none_of(
            outcomes.cbegin(), outcomes.cend(), [](Handover h) { return h == Handover::notTaken; });
        if (settled || joined == Joined::unreachable || deadline.hasExpired())
            break;
        // The copies found may have ended since (a newer one took them over, or
        // they quit): look again, and become the running copy if none is left.
        QThread::msleep(50);
    }

    bool allTaken = true;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (outcomes[i] == Handover::taken)
            continue;
        allTaken = false;
        const QString reason = outcomes[i] == Handover::tooLong
            ? QStringLiteral("it is too long to hand to the running copy")
            : joined == Joined::unreachable ? QStringLiteral("no running copy can be reached")
                                            : QStringLiteral("the running copy did not take it");
        qCWarning(lcShell).noquote() << QStringLiteral("Brevane: the URL ") + shortForm(urls[i])
                + QStringLiteral(" was not opened: ") + reason;
    }
    return {.run = false, .exitCode = allTaken ? 0 : 1, .takesOver = false, .urlsToOpen = {}};
}

} // namespace brevane
