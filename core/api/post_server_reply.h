#pragma once

#include <QByteArray>
#include <QString>

namespace brevane {

// One reply of the local HTTP server: a status line text and a small JSON body. Every request gets at
// most one, sent whole, after which the server closes the connection. The named replies below are the
// complete set the server sends.
struct PostServerReply
{
    // "200 OK", "401 Unauthorized", ...
    QString status = {};
    // Compact JSON text.
    QString body = {};

    bool operator==(const PostServerReply &) const = default;

    // The bytes on the wire: the status line, the JSON content type, the body's length in UTF-8 bytes,
    // "Connection: close", the blank line and the body.
    [[nodiscard]] QByteArray bytes() const;

    [[nodiscard]] static PostServerReply cardPosted();
    [[nodiscard]] static PostServerReply agentAccepted();
    [[nodiscard]] static PostServerReply agentIgnored();
    // An agent event whose body was never read: its card goes up without the agent's reply.
    [[nodiscard]] static PostServerReply agentOversize();
    [[nodiscard]] static PostServerReply cardPayloadInvalid();
    [[nodiscard]] static PostServerReply agentBodyNotObject();
    [[nodiscard]] static PostServerReply unauthorized();
    [[nodiscard]] static PostServerReply badHost();
    [[nodiscard]] static PostServerReply forbiddenOrigin();
    [[nodiscard]] static PostServerReply unknownAgent();
    [[nodiscard]] static PostServerReply bodyTooLarge();
    [[nodiscard]] static PostServerReply rateLimited();
};

} // namespace brevane
