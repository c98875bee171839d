/*
 * Sorts the token service's answers into outcomes and builds form bodies for requests.
 * retryAfterSeconds yields the optional number that the refresh classify accepts, so an unreadable
 * header ends in the default backoff instead of an error. Both classify functions describe the
 * failures they have no special case for through failureReason.
 */
#include "core/mail/google_token.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace brevane {

namespace {

// "invalid_request, HTTP 400", or "HTTP 503" without an error code.
QString failureReason(int status, const std::optional<QString> &error)
{
    const QString http = QStringLiteral("HTTP %1").arg(status);
    return error ? *error + QStringLiteral(", ") + http : http;
}

} // namespace

namespace GoogleTokenRefresh {

Outcome classify(int status, const std::optional<QString> &error, std::optional<double> retryAfter)
{
    // These two codes end the sign-in whatever the status. An absent error equals neither, so it
    // is never dereferenced here.
    if (error == QStringLiteral("invalid_grant") || error == QStringLiteral("invalid_client"))
        return {Outcome::Kind::signedOut, 0, *error};
    // A Retry-After of 0 waits 1 second, 3600 waits 900, and none waits 120.
    const double after = retryAfter ? std::clamp(*retryAfter, 1.0, kMaxBackoff) : kTransientBackoff;
    return {Outcome::Kind::retry, after, failureReason(status, error)};
}

std::optional<double> retryAfterSeconds(const std::optional<QByteArray> &header)
{
    if (!header)
        return std::nullopt;
    QByteArray text = *header;
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    // Digits with at most one decimal point: no sign, exponent, "inf" or "nan" gets through.
    bool point = false;
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Blank text or a lone "." gets through the loop without a digit and is refused here.
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // A run of digits too large for a double is refused here.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace GoogleTokenRefresh

namespace GoogleTokenRevoke {

Outcome classify(int status, const std::optional<QString> &error)
{
    // Status 200 decides before the error text is looked at.
    if (status == 200)
        return {Kind::revoked};
    if (error == QStringLiteral("invalid_token"))
        return {Kind::alreadyGone};
    return {Kind::failed, failureReason(status, error)};
}

} // namespace GoogleTokenRevoke

namespace GoogleOAuthForm {

QByteArray body(const QList<QPair<QString, QString>> &pairs)
{
    QByteArray form;
    for (const auto &[name, value] : pairs) {
        // Even an empty name and value add "=", so the form is empty only before the first pair.
        if (!form.isEmpty())
            form += '&';
        // toPercentEncoding leaves exactly letters, digits and "-._~" alone.
        form += name.toUtf8() + '=' + value.toUtf8().toPercentEncoding();
    }
    return form;
}

} // namespace GoogleOAuthForm

} // namespace brevane
