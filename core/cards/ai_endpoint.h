#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace brevane::AIEndpoint {

// Which base URLs of the AI reply endpoint the system will talk to at all. The
// API key and the user's messages travel to that endpoint, so an unencrypted
// connection is allowed only to a model server on this machine.

// The base URL as typed, trimmed of spaces and tabs and parsed strictly. None when it
// does not parse. Every rule about a base URL, and whatever later contacts it, must
// read the URL through this one parse: a lenient parser would turn text such as
// "https://a.example\@b.example" into a host the rules never looked at.
[[nodiscard]] std::optional<QUrl> parsedBaseURL(const QString &baseURL);

// "localhost", "127.0.0.1", "::1" or "[::1]", in any letter case; an absent host is not loopback.
[[nodiscard]] bool isLoopbackHost(const std::optional<QString> &host);

// https to any host, or http to a loopback host. Anything without a scheme or host is refused.
[[nodiscard]] bool isAcceptable(const QString &baseURL);

} // namespace brevane::AIEndpoint
