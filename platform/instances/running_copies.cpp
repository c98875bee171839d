/*
 * Pairs each URL with a fresh id, then passes the batch to the virtual forwardURLs that does the
 * sending.
 */
#include "platform/instances/running_copies.h"

#include "platform/instances/handover_protocol.h"
#include "platform/logging/logging.h"

namespace brevane {

RunningCopy::~RunningCopy() = default;

RunningCopies::RunningCopies(QObject *parent)
    : QObject(parent)
{ }

RunningCopies::~RunningCopies() = default;

QList<RunningCopies::Handover> RunningCopies::forwardURLs(const QStringList &urls, int timeoutMs)
{
    const std::optional<QList<Request>> requests = requestsFor(urls);
    // Without ids nothing is sent, yet the result keeps one entry per URL, so callers can still
    // match by index.
    if (!requests)
        return QList<Handover>(urls.size(), Handover::notTaken);
    return forwardURLs(*requests, timeoutMs);
}

std::optional<QList<RunningCopies::Request>> requestsFor(const QStringList &urls)
{
    QList<RunningCopies::Request> requests;
    for (const QString &url : urls) {
        const std::optional<std::string> id = HandoverProtocol::newId();
        // One failure drops the whole batch: if the second of three ids fails, the first request
        // is discarded too.
        if (!id) {
            qCWarning(lcPlatform, "Brevane instances: no random id for a URL's hand-over");
            return std::nullopt;
        }
        requests.append({url, QString::fromStdString(*id)});
    }
    return requests;
}

} // namespace brevane
