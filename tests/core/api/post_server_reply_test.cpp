/*
 * Checks the named replies of the post server down to the bytes sent. A reply holds a status and a
 * JSON body as QString, and bytes() turns them into a whole HTTP/1.1 response with its headers.
 * The table's bodies are plain ASCII, so a second test uses a body whose characters and bytes
 * differ in number.
 */
#include "core/api/post_server_reply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(PostServerReply, EveryReplyWithItsStatusAndBody)
{
    const struct
    {
        PostServerReply reply;
        const char *status;
        const char *body;
    } rows[] = {
        {PostServerReply::cardPosted(), "200 OK", R"({"ok":true})"},
        {PostServerReply::agentAccepted(), "200 OK", R"({"ok":true})"},
        {PostServerReply::agentIgnored(), "200 OK", R"({"ok":true,"ignored":true})"},
        {PostServerReply::agentOversize(), "200 OK",
            R"({"ok":true,"note":"event too large to read; card shown without the reply"})"},
        {PostServerReply::cardPayloadInvalid(), "400 Bad Request",
            R"({"ok":false,"error":"expected JSON {title, message?, symbol?, duration?, priority?}"})"},
        {PostServerReply::agentBodyNotObject(), "400 Bad Request",
            R"({"ok":false,"error":"expected the agent's hook event as a JSON object"})"},
        {PostServerReply::unauthorized(), "401 Unauthorized",
            R"({"ok":false,"error":"missing or invalid token"})"},
        {PostServerReply::badHost(), "403 Forbidden", R"({"ok":false,"error":"bad host"})"},
        {PostServerReply::forbiddenOrigin(), "403 Forbidden", R"({"ok":false,"error":"forbidden origin"})"},
        {PostServerReply::unknownAgent(), "404 Not Found",
            R"({"ok":false,"error":"unknown agent; use /agent/claude-code or /agent/codex"})"},
        {PostServerReply::bodyTooLarge(), "413 Payload Too Large",
            R"({"ok":false,"error":"body too large"})"},
        {PostServerReply::rateLimited(), "429 Too Many Requests", R"({"ok":false,"error":"rate limited"})"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(r.reply.status, QString::fromLatin1(r.status));
        EXPECT_EQ(r.reply.body, QString::fromLatin1(r.body));
        // Every body is one JSON object a client can read.
        EXPECT_TRUE(QJsonDocument::fromJson(r.reply.body.toUtf8()).isObject());
        // Taken from the literal, not from the reply, so the expected length does not rest on the
        // code under test: {"ok":true} gives 11.
        const QByteArray body(r.body);
        // The whole response is compared, so a header added, dropped or moved fails here even if a
        // client would accept it.
        EXPECT_EQ(r.reply.bytes(),
            "HTTP/1.1 " + QByteArray(r.status) + "\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
}

TEST(PostServerReply, ContentLengthCountsUtf8Bytes)
{
    // This body has 15 UTF-16 units but 18 UTF-8 bytes. A length taken from the QString would make
    // a client stop three bytes early and lose the end of the JSON.
    const PostServerReply reply {u"200 OK"_s, u"{\"t\":\"caf\u00e9 \U0001F600\"}"_s};
    const QByteArray bytes = reply.bytes();
    const QByteArray body = reply.body.toUtf8();
    EXPECT_EQ(body.size(), reply.body.size() + 3); // é: 2 bytes for 1 unit; the emoji 4 for 2
    // The line breaks on both sides make the number match whole, so 18 cannot pass as part of 180.
    EXPECT_TRUE(bytes.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n" + body));
}

} // namespace
} // namespace brevane
