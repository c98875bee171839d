/*
 * Builds the pieces of a chat-completions request: its address, its authorization value and its
 * JSON body. endpointURL joins the path to the base, then uses isSameOrigin to confirm that the
 * result still points to the origin of the base as entered. body combines the fixed system prompt
 * with the text from userMessage. The functions share no state, so they can be called in any
 * order.
 */
#include "core/messages/ai_reply_request.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/ai_endpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brevane::AIReplyRequest {

namespace {

int defaultPort(const QString &lowerScheme)
{
    if (lowerScheme == u"https")
        return 443;
    if (lowerScheme == u"http")
        return 80;
    // QUrl::port hands this back for a missing port, so under other schemes a missing port equals
    // only another missing one.
    return -1;
}

QJsonObject message(const QString &role, const QString &content)
{
    return QJsonObject {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

} // namespace

QString systemPrompt()
{
    return QStringLiteral(
        "You write brief, natural text-message replies in the user's own casual voice. Given an incoming "
        "message, return EXACTLY three distinct reply options the user could send back. Vary the tone (one "
        "warm, one brief/practical, one that asks a question). Each option on its own line. No numbering, "
        "no bullets, no quotation marks, no preamble. Keep each under 140 characters and sound like a real "
        "person.");
}

std::optional<QUrl> endpointURL(const QString &baseURL)
{
    QString base = HorizontalWhitespace::trimmed(baseURL).toString();
    // A base ending in "/v1//" is cut to "/v1", so the appended path does not begin with a double
    // slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    // Both through the one strict parse the endpoint rules use, so the host that
    // was judged acceptable is the host that is contacted.
    const std::optional<QUrl> url = AIEndpoint::parsedBaseURL(base + QStringLiteral("/chat/completions"));
    const std::optional<QUrl> judged = AIEndpoint::parsedBaseURL(baseURL);
    // Appended text can change how a host or port is parsed, so both results are compared before
    // the address is returned.
    if (!url || !judged || !isSameOrigin(*url, *judged))
        return std::nullopt;
    return url;
}

QString userMessage(const QString &sender, const QString &text)
{
    return QStringLiteral("Incoming message from ") + sender + QStringLiteral(":\n") + text
        + QStringLiteral("\n\nWrite 3 replies I could send.");
}

QByteArray body(const QString &model, const QString &sender, const QString &text)
{
    const QJsonObject object {
        {QStringLiteral("model"), model},
        {QStringLiteral("max_tokens"), kMaxTokens},
        {QStringLiteral("temperature"), kTemperature},
        {QStringLiteral("messages"),
            QJsonArray {message(QStringLiteral("system"), systemPrompt()),
                message(QStringLiteral("user"), userMessage(sender, text))}},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray authorization(const QString &apiKey)
{
    return QByteArrayLiteral("Bearer ") + HorizontalWhitespace::trimmed(apiKey).toString().toUtf8();
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const QString schemeA = a.scheme().toLower();
    const QString schemeB = b.scheme().toLower();
    // Without the empty check, two relative addresses would count as one origin. An https address
    // with no port matches one that names port 443.
    return schemeA == schemeB && !schemeA.isEmpty()
        && a.host(QUrl::FullyEncoded).toLower() == b.host(QUrl::FullyEncoded).toLower()
        && a.port(defaultPort(schemeA)) == b.port(defaultPort(schemeB));
}

} // namespace brevane::AIReplyRequest
