#include "core/cards/ai_endpoint.h"

#include "core/base/horizontal_whitespace.h"

#include <QChar>
#include <QStringView>

namespace brevane::AIEndpoint {

std::optional<QUrl> parsedBaseURL(const QString &baseURL)
{
    // Strict mode refuses what a tolerant parse would "repair" (backslashes, spaces,
    // percent-encoded hosts), so the host we judge is the host any QUrl user contacts.
    const QUrl url(HorizontalWhitespace::trimmed(baseURL).toString(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isLoopbackHost(const std::optional<QString> &host)
{
    if (!host)
        return false;
    const QString lower = host->toLower();
    return lower == u"localhost" || lower == u"127.0.0.1" || lower == u"::1" || lower == u"[::1]";
}

bool isAcceptable(const QString &baseURL)
{
    const std::optional<QUrl> url = parsedBaseURL(baseURL);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    if (scheme.isEmpty())
        return false;
    const QString host = url->host().toLower();
    if (host.isEmpty())
        return false;
    if (scheme == u"https")
        return true;
    if (scheme == u"http")
        return isLoopbackHost(host);
    return false;
}

} // namespace brevane::AIEndpoint
