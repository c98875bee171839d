#include "core/api/post_server_guard.h"

#include "core/api/http_request_parser.h"
#include "core/api/local_api_guard.h"

namespace brevane::PostServerGuard {

namespace {

// A hook whose token lookup found nothing sends the bare scheme (or nothing at all); telling that
// apart from a wrong token tells the user which half of the setup to look at.
QString tokenReason(QStringView head)
{
    const std::optional<QString> authorization = HTTPRequestParser::value(u"Authorization", head);
    if (!authorization || *authorization == u"Bearer")
        return QStringLiteral("no token (the hook could not read it from the Keychain)");
    return QStringLiteral("wrong token");
}

} // namespace

std::optional<Refusal> check(bool withinRateLimit, QStringView head, const QString &token)
{
    if (!withinRateLimit)
        return Refusal {PostServerReply::rateLimited(), QStringLiteral("rate limited")};
    if (!LocalAPIGuard::isHostAllowed(head))
        return Refusal {PostServerReply::badHost(), QStringLiteral("unexpected Host header")};
    if (!LocalAPIGuard::isOriginAllowed(head))
        return Refusal {PostServerReply::forbiddenOrigin(), QStringLiteral("foreign Origin header")};
    if (!LocalAPIGuard::isAuthorized(head, token))
        return Refusal {PostServerReply::unauthorized(), tokenReason(head)};
    return std::nullopt;
}

} // namespace brevane::PostServerGuard
