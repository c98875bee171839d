/*
 * Pairs fixed status texts with fixed JSON bodies and turns such a pair into a complete HTTP
 * response. The named functions build their pair through one helper, and bytes works from the two
 * stored texts alone, so it can serve any status and body.
 */
#include "core/api/post_server_reply.h"

namespace brevane {

namespace {

PostServerReply reply(const char *status, const char *body)
{
    // fromLatin1 makes one character of each byte, so the literals must stay ASCII to come out
    // unchanged.
    return {QString::fromLatin1(status), QString::fromLatin1(body)};
}

} // namespace

QByteArray PostServerReply::bytes() const
{
    // Encoded before the header is written because Content-Length counts bytes, not characters:
    // {"ok":true} gives 11, but an "é" in a body would count as 2.
    const QByteArray json = body.toUtf8();
    return "HTTP/1.1 " + status.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
}

PostServerReply PostServerReply::cardPosted()
{
    return reply("200 OK", R"({"ok":true})");
}

PostServerReply PostServerReply::agentAccepted()
{
    // Same texts as cardPosted, so the two replies compare equal.
    return reply("200 OK", R"({"ok":true})");
}

PostServerReply PostServerReply::agentIgnored()
{
    return reply("200 OK", R"({"ok":true,"ignored":true})");
}

PostServerReply PostServerReply::agentOversize()
{
    return reply("200 OK", R"({"ok":true,"note":"event too large to read; card shown without the reply"})");
}

PostServerReply PostServerReply::cardPayloadInvalid()
{
    // A raw literal ends at the first closing parenthesis followed by a quote, so the body must
    // not contain that pair.
    return reply("400 Bad Request",
        R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})");
}

PostServerReply PostServerReply::agentBodyNotObject()
{
    return reply(
        "400 Bad Request", R"({"ok":false,"error":"expected the agent's hook event as a JSON object"})");
}

PostServerReply PostServerReply::unauthorized()
{
    return reply("401 Unauthorized", R"({"ok":false,"error":"missing or invalid token"})");
}

PostServerReply PostServerReply::badHost()
{
    return reply("403 Forbidden", R"({"ok":false,"error":"bad host"})");
}

PostServerReply PostServerReply::forbiddenOrigin()
{
    return reply("403 Forbidden", R"({"ok":false,"error":"forbidden origin"})");
}

PostServerReply PostServerReply::unknownAgent()
{
    return reply(
        "404 Not Found", R"({"ok":false,"error":"unknown agent; use /agent/claude-code or /agent/codex"})");
}

PostServerReply PostServerReply::bodyTooLarge()
{
    return reply("413 Payload Too Large", R"({"ok":false,"error":"body too large"})");
}

PostServerReply PostServerReply::rateLimited()
{
    return reply("429 Too Many Requests", R"({"ok":false,"error":"rate limited"})");
}

} // namespace brevane
