#pragma once

#include "core/api/post_server_reply.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace brevane::PostServerGuard {

// Who may be answered: the local HTTP server's checks in their fixed order (rate limit, Host, Origin,
// token), each refusal with its reply and the reason an agent route writes to the agent log. Card
// posts and the unknown-agent route are refused without a log line. Stateless; callable from any
// thread.

struct Refusal
{
    PostServerReply reply;
    // What the agent log says after "<agent> event refused, ".
    QString reason;

    bool operator==(const Refusal &) const = default;
};

// The first check that fails, or none when the request may pass. `withinRateLimit` is the rate
// limiter's answer for this request, asked before anything else so that every guarded request counts,
// refused ones included. `head` is the request head, `token` the server's bearer token.
[[nodiscard]] std::optional<Refusal> check(bool withinRateLimit, QStringView head, const QString &token);

} // namespace brevane::PostServerGuard
