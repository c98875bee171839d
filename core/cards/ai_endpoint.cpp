#include "core/cards/ai_endpoint.h"

#include "core/base/horizontal_whitespace.h"

#include <QChar>
#include <QStringView>

namespace brevane::AIEndpoint {

namespace {

// The host exactly as the text spells it, brackets of an IPv6 address included, or empty when the text
// has no authority. QUrl rewrites what it reads ("127.1" and "2130706433" become "127.0.0.1", a
// full-width name its ASCII form), so only the written form can show which host was named.
QStringView hostAsWritten(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || !text.sliced(colon + 1).startsWith(u"//"))
        return {};
    QStringView authority = text.sliced(colon + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
            authority.truncate(i);
            break;
        }
    }
    authority = authority.sliced(authority.lastIndexOf(u'@') + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close < 0 ? QStringView() : authority.first(close + 1);
    }
    const qsizetype port = authority.indexOf(u':');
    return port < 0 ? authority : authority.first(port);
}

} // namespace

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
    // Only the literal loopback names: a spelling the parser rewrites into one is not one of them.
    if (scheme == u"http")
        return isLoopbackHost(host)
            && isLoopbackHost(hostAsWritten(HorizontalWhitespace::trimmed(baseURL)).toString());
    return false;
}

} // namespace brevane::AIEndpoint
