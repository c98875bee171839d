#include "platform/instances/launch_role.h"

#include "platform/instances/direct_handover.h"
#include "platform/logging/logging.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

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

using Request = RunningCopies::Request;

// Says on standard error what became of a URL that was not shown, as the launcher says it.
void say(const QString &url, HandoverProtocol::Answer::Kind kind, const QString &why = {})
{
    const QByteArray text = shortForm(url).toUtf8();
    const std::string complaint = HandoverProtocol::complaint(
        std::string_view(text.constData(), std::size_t(text.size())), {kind, why.toStdString()});
    std::fputs(complaint.c_str(), stderr);
}

// Says what became of a URL a copy answered, unless it was shown; whether it was.
bool reportAnswer(const QString &url, const Handover &outcome)
{
    using Kind = HandoverProtocol::Answer::Kind;
    switch (outcome.kind) {
    case Handover::taken:
        return true;
    case Handover::held:
        say(url, Kind::held, outcome.text);
        return false;
    case Handover::refused:
        say(url, Kind::refused, outcome.text);
        return false;
    case Handover::unreadable:
        say(url, Kind::unreadable);
        return false;
    case Handover::tooLong:
        say(url, Kind::refused, QStringLiteral("it is too long to hand to the running copy"));
        return false;
    case Handover::notTaken:
        break;
    }
    return false;
}

} // namespace

std::optional<HandoverProtocol::Carried> takeCarriedHandover(qsizetype urls)
{
    if (!qEnvironmentVariableIsSet(HandoverProtocol::kCarryVariable))
        return std::nullopt;
    const QByteArray text = qgetenv(HandoverProtocol::kCarryVariable);
    // Nothing this process starts is to read it.
    qunsetenv(HandoverProtocol::kCarryVariable);
    std::optional<HandoverProtocol::Carried> carried =
        HandoverProtocol::readCarried(std::string_view(text.constData(), std::size_t(text.size())));
    if (!carried || qsizetype(carried->ids.size()) != urls)
        return std::nullopt;
    return carried;
}

HandoverLeft handOverToRunningCopy(RunningCopies &copies, const QList<Request> &requests, int timeoutMs)
{
    HandoverLeft left;
    // With no time left (the launcher spent it on a copy that did not answer) nothing is sent again.
    if (requests.isEmpty() || timeoutMs <= 0) {
        left.requests = requests;
        return left;
    }
    const QList<Handover> outcomes = copies.forwardURLs(requests, std::max(timeoutMs, 0));
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Handover outcome = outcomes.value(i, Handover::notTaken);
        // A URL too long to send is left too: the program opens it itself when no copy runs.
        if (outcome.kind == Handover::notTaken || outcome.kind == Handover::tooLong)
            left.requests.append(requests[i]);
        else if (!reportAnswer(requests[i].url, outcome))
            left.notShown = true;
    }
    return left;
}

LaunchRole joinRunningCopies(
    RunningCopies &copies, const QList<Request> &requests, int forwardTimeoutMs, bool notShownBefore)
{
    if (requests.isEmpty()) {
        if (copies.join(RunningCopies::Join::always) != Joined::listening)
            qCWarning(lcShell).noquote() << QStringLiteral("Brevane: other copies cannot reach this one");
        return {.run = true, .exitCode = 0, .takesOver = true, .urlsToOpen = {}};
    }

    const QDeadlineTimer deadline(std::max(forwardTimeoutMs, 0));
    QList<Handover> outcomes(requests.size(), Handover::notTaken);
    Joined joined = Joined::unreachable;
    for (int round = 1;; ++round) {
        QList<qsizetype> pending;
        QList<Request> pendingRequests;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (outcomes[i].kind == Handover::notTaken) {
                pending.append(i);
                pendingRequests.append(requests[i]);
            }
        }
        joined = copies.join(RunningCopies::Join::whenNoneRuns);
        if (joined == Joined::listening) {
            // What no copy opened, too long to hand over included, is this copy's to open.
            QStringList urls;
            for (qsizetype i = 0; i < requests.size(); ++i) {
                if (outcomes[i].kind == Handover::notTaken || outcomes[i].kind == Handover::tooLong)
                    urls.append(requests[i].url);
            }
            return {.run = true, .exitCode = 0, .takesOver = false, .urlsToOpen = urls};
        }
        if (deadline.hasExpired())
            break;

        const QList<Handover> results =
            copies.forwardURLs(pendingRequests, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        for (qsizetype j = 0; j < pending.size(); ++j)
            outcomes[pending[j]] = results.value(j, Handover::notTaken);
        const bool settled = std::none_of(outcomes.cbegin(), outcomes.cend(),
            [](const Handover &h) { return h.kind == Handover::notTaken; });
        if (settled || joined == Joined::unreachable || deadline.hasExpired() || round >= kMaxHandoverRounds)
            break;
        // The copies found may have ended since (a newer one took them over, or
        // they quit): look again, and become the running copy if none is left.
        QThread::msleep(50);
    }

    bool allShown = !notShownBefore;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Handover &outcome = outcomes[i];
        if (outcome.kind == Handover::notTaken) {
            say(requests[i].url, HandoverProtocol::Answer::Kind::refused,
                joined == Joined::unreachable ? QStringLiteral("no running copy can be reached")
                                              : QStringLiteral("the running copy did not answer in time; it "
                                                               "may still open it when it does"));
            allShown = false;
        } else if (!reportAnswer(requests[i].url, outcome)) {
            allShown = false;
        }
    }
    return {.run = false, .exitCode = allShown ? 0 : 1, .takesOver = false, .urlsToOpen = {}};
}

} // namespace brevane
