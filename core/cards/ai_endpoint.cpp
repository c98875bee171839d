#include "core/cards/ai_endpoint.h"

#include <QChar>
#include <QStringView>

namespace brevane::AIEndpoint {

namespace {

// Spaces and tabs, not line breaks: a line break inside a pasted URL makes it unusable.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView text)
{
    while (!text.isEmpty() && isHorizontalSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back()))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QUrl> parsedBaseURL(const QString &baseURL)
{
    // Strict mode refuses what a tolerant parse would "repair" (backslashes, spaces,
    // percent-encoded hosts), so the host we judge is the host any QUrl user contacts.
    const QUrl url(trimmedHorizontally(baseURL).toString(), QUrl::StrictMode);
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
