#pragma once

#include "core/api/local_api_port.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace brevane::LocalAPIGuard {

// Keeps the local API to callers on this machine that know the token: the "Host" header must name the
// loopback endpoint (which a page that rebinds a name of its own to 127.0.0.1 cannot send), a
// browser's "Origin" must be the API's own, and "Authorization" must carry the bearer token. The
// server applies the checks after its rate limit, in the order Host, Origin, token. Every function
// takes the request head (request line and header lines separated by CR LF); none has state or fails.

inline constexpr QStringView expectedHost = kLocalAPIHost;

// "http://127.0.0.1:17893" and "https://127.0.0.1:17893".
[[nodiscard]] QSet<QString> allowedOrigins();

// The trimmed value of the first line, the request line included, whose name is `name` in any letter
// case; an all-blank value gives an empty text.
[[nodiscard]] std::optional<QString> headerValue(QStringView name, QStringView head);

// Equality of the UTF-8 forms in time that depends only on the longer length, never on where the
// texts differ, so a caller cannot learn the token byte by byte from response times.
[[nodiscard]] bool constantTimeEquals(const QString &a, const QString &b);
// The same on bytes.
[[nodiscard]] bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// "Host" is present and exactly `expectedHost`, letter case and port included.
[[nodiscard]] bool isHostAllowed(QStringView head);

// No "Origin" (scripts and hook commands send none), or exactly one of `allowedOrigins()`.
[[nodiscard]] bool isOriginAllowed(QStringView head);

// "Authorization" is the scheme "Bearer" in any letter case, one blank and exactly `expectedToken`.
// An empty expected token authorises nothing.
[[nodiscard]] bool isAuthorized(QStringView head, const QString &expectedToken);

} // namespace brevane::LocalAPIGuard
