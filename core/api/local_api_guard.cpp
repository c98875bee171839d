#include "core/api/local_api_guard.h"

#include "core/api/http_head_lines.h"
#include "core/base/horizontal_whitespace.h"

#include <QByteArray>

#include <algorithm>
#include <openssl/crypto.h>

namespace brevane::LocalAPIGuard {

QSet<QString> allowedOrigins()
{
    const QString host = kLocalAPIHost.toString();
    return {QStringLiteral("http://") + host, QStringLiteral("https://") + host};
}

std::optional<QString> headerValue(QStringView name, QStringView head)
{
    const QString lowerName = name.toString().toLower();
    for (QStringView line : HTTPHeadLines::lines(head)) {
        const auto header = HTTPHeadLines::headerLine(line);
        if (header && HTTPHeadLines::nameMatches(*header, lowerName))
            return HorizontalWhitespace::trimmed(header->value).toString();
    }
    return std::nullopt;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // CRYPTO_memcmp compares equal lengths without an early exit. For unequal lengths both sides are
    // padded with zero bytes to the longer length (a missing byte counts as 0), and the mismatch of
    // lengths is folded into the result instead of answering at once.
    const bool sameLength = a.size() == b.size();
    if (sameLength)
        return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
    const qsizetype longer = std::max(a.size(), b.size());
    QByteArray paddedA(longer, '\0');
    QByteArray paddedB(longer, '\0');
    std::copy(a.begin(), a.end(), paddedA.begin());
    std::copy(b.begin(), b.end(), paddedB.begin());
    const int difference = CRYPTO_memcmp(paddedA.constData(), paddedB.constData(), size_t(longer));
    return (difference == 0) & sameLength;
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    return constantTimeEquals(QByteArrayView(a.toUtf8()), QByteArrayView(b.toUtf8()));
}

bool isHostAllowed(QStringView head)
{
    const std::optional<QString> host = headerValue(u"Host", head);
    return host && *host == expectedHost;
}

bool isOriginAllowed(QStringView head)
{
    const std::optional<QString> origin = headerValue(u"Origin", head);
    return !origin || allowedOrigins().contains(*origin);
}

bool isAuthorized(QStringView head, const QString &expectedToken)
{
    if (expectedToken.isEmpty())
        return false;
    const std::optional<QString> authorization = headerValue(u"Authorization", head);
    if (!authorization)
        return false;
    // Split once at the first blank that follows at least one character; leading blanks are skipped.
    const QStringView value(*authorization);
    qsizetype schemeStart = 0;
    while (schemeStart < value.size() && value[schemeStart] == u' ')
        ++schemeStart;
    const qsizetype blank = value.indexOf(u' ', schemeStart);
    if (blank < 0)
        return false;
    const QStringView rest = value.sliced(blank + 1);
    if (rest.isEmpty())
        return false;
    if (value.sliced(schemeStart, blank - schemeStart).toString().toLower() != u"bearer")
        return false;
    return constantTimeEquals(rest.toString(), expectedToken);
}

} // namespace brevane::LocalAPIGuard
