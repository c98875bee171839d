#include "app/messages/ai_reply_suggester.h"

#include "core/messages/ai_reply_parser.h"
#include "core/messages/ai_reply_request.h"
#include "platform/logging/logging.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariant>

namespace brevane {

struct AIReplySuggester::Pending
{
    QNetworkReply *reply = nullptr;
    QUrl url;
    QUuid cardID;
    Completion completion;
    bool done = false;
    bool redirectRefused = false;
};

namespace {

// An HTTP status, even an error status, is an answer: its body is read like any
// other (an error object simply has no choices) and nothing is logged for it.
// Only a request that got no answer (or a broken one) failed in transport.
bool failedInTransport(const QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::NoError)
        return false;
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    switch (reply.error()) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return false;
    default:
        return true;
    }
}

// The words of the log line. Qt ends a request that made no progress in time
// as "cancelled", and nothing else cancels one that is still wanted (a dropped
// request is never looked at again), so that is said as what it was.
QString describeFailure(const QNetworkReply &reply, bool redirectRefused)
{
    if (redirectRefused)
        return QStringLiteral("refused a redirect to another server");
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("The request timed out.");
    return reply.errorString();
}

} // namespace

AIReplySuggester::AIReplySuggester(QObject *parent)
    : QObject(parent)
    , m_timeout(std::chrono::seconds(AIReplyRequest::kTimeoutSeconds))
{ }

AIReplySuggester::~AIReplySuggester()
{
    for (const std::shared_ptr<Pending> &pending : std::as_const(m_inFlight)) {
        pending->done = true;
        pending->reply->disconnect(this);
        pending->reply->abort();
    }
}

void AIReplySuggester::suggest(const QString &text, const QString &sender, const AIConfig &config,
    Completion completion, const QUuid &cardID)
{
    if (!config.isConfigured()) {
        completion({});
        return;
    }
    const std::optional<QUrl> url = AIReplyRequest::endpointURL(config.baseURL);
    if (!url) {
        completion({});
        return;
    }
    if (!cardID.isNull())
        supersede(cardID);

    QNetworkRequest request(*url);
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // Each redirect is looked at below before it is followed.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", AIReplyRequest::authorization(config.apiKey));

    QNetworkReply *reply = m_network.post(request, AIReplyRequest::body(config.model, sender, text));
    auto pending = std::make_shared<Pending>(Pending {reply, *url, cardID, std::move(completion)});
    m_inFlight.insert(reply, pending);
    if (!cardID.isNull())
        m_newestForCard.insert(cardID, pending);

    connect(reply, &QNetworkReply::redirected, this, [pending](const QUrl &target) {
        if (AIReplyRequest::isSameOrigin(target, pending->url)) {
            Q_EMIT pending->reply->redirectAllowed();
            return;
        }
        pending->redirectRefused = true;
        pending->reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, pending] { finish(pending); });
}

void AIReplySuggester::supersede(const QUuid &cardID)
{
    const std::shared_ptr<Pending> older = m_newestForCard.take(cardID);
    if (!older || older->done)
        return;
    older->done = true;
    m_inFlight.remove(older->reply);
    older->reply->disconnect(this);
    older->reply->abort();
    older->reply->deleteLater();
    QMetaObject::invokeMethod(
        this, [completion = std::move(older->completion)] { completion({}); }, Qt::QueuedConnection);
}

void AIReplySuggester::finish(const std::shared_ptr<Pending> &pending)
{
    if (pending->done)
        return;
    pending->done = true;
    QNetworkReply *reply = pending->reply;
    m_inFlight.remove(reply);
    if (!pending->cardID.isNull() && m_newestForCard.value(pending->cardID) == pending)
        m_newestForCard.remove(pending->cardID);
    reply->deleteLater();

    // An aborted reply is closed and has nothing left to read.
    const std::optional<QString> content =
        AIReplyParser::replyText(reply->isOpen() ? reply->readAll() : QByteArray());
    if (!content && failedInTransport(*reply)) {
        qCWarning(lcMessages).noquote() << QStringLiteral("Brevane AI suggest error: ")
                + describeFailure(*reply, pending->redirectRefused);
    }
    const Completion completion = std::move(pending->completion);
    completion(content ? AIReplyParser::suggestions(*content) : QStringList());
}

} // namespace brevane
