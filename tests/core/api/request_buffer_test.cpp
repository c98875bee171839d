/*
 * Feeds raw request bytes to a RequestBuffer and checks what it makes of them. The head ends at
 * the first CRLF CRLF; from then on its fields can be read, and the declared Content-Length
 * decides between waiting for the body, being complete and being too large. received() splits the
 * bytes into reads of a chosen size, so the same request is tried in several fragmentations.
 */
#include "core/api/request_buffer.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Stage = RequestBuffer::Stage;
using Route = HTTPRequestParser::AgentRoute;

// The buffer after `bytes` arrived in reads of `chunk` bytes (all at once for 0).
RequestBuffer received(const QByteArray &bytes, qsizetype chunk = 0)
{
    RequestBuffer buffer;
    // A chunk of 0 needs its own path, since the loop below would never advance.
    if (chunk <= 0) {
        buffer.append(bytes);
        return buffer;
    }
    // The last read takes what is left: 10 bytes in chunks of 3 arrive as 3, 3, 3 and 1. Without
    // the min, sliced() would be asked for bytes past the end.
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        buffer.append(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
    return buffer;
}

const QByteArray kHead = "POST /agent/codex?x=1 HTTP/1.1\r\nHost: 127.0.0.1:17893\r\n"
                         "X-Brevane-Host:  4194317 \r\nContent-Length: 10\r\n\r\n";

TEST(RequestBuffer, StagesOfARequest)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        Stage stage;
        // Stays empty until the request is complete: with four of ten bytes in, body() still gives
        // nothing.
        QByteArray body;
    } rows[] = {
        {"nothing yet", "", Stage::readingHead, ""},
        {"no blank line", "POST / HTTP/1.1\r\nHost: x\r\n", Stage::readingHead, ""},
        {"bare line feeds never end the head", "POST / HTTP/1.1\n\nHost: x\n\n{}", Stage::readingHead, ""},
        {"a head without a length has an empty body", "POST / HTTP/1.1\r\n\r\n", Stage::complete, ""},
        {"bytes after a missing length are ignored", "POST / HTTP/1.1\r\n\r\n{\"title\":\"x\"}",
            Stage::complete, ""},
        {"four of ten body bytes", kHead + "0123", Stage::readingBody, ""},
        {"the whole body", kHead + "0123456789", Stage::complete, "0123456789"},
        {"bytes after the body are ignored", kHead + "0123456789GET / HTTP/1.1\r\n\r\n", Stage::complete,
            "0123456789"},
        {"a body may hold blank lines", "P / H\r\nContent-Length: 6\r\n\r\n\r\n\r\nab", Stage::complete,
            "\r\n\r\nab"},
        {"the largest readable declaration waits for its body",
            "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n", Stage::readingBody, ""},
        {"one byte more is too large, answered from the head",
            "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", Stage::bodyTooLarge, ""},
        {"an invalid declaration is no body", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\nabc",
            Stage::complete, ""},
    };
    for (const auto &r : rows) {
        // Small reads split the CRLF CRLF, so the end of the head is found only if the search
        // spans reads.
        for (qsizetype chunk : {0, 1, 2, 3, 5, 64}) {
            SCOPED_TRACE(std::string(r.name) + ", reads of " + std::to_string(chunk));
            const RequestBuffer buffer = received(r.bytes, chunk);
            EXPECT_EQ(buffer.stage(), r.stage);
            EXPECT_EQ(buffer.body(), r.body);
            // Bytes ignored after the body still count towards the size.
            EXPECT_EQ(buffer.size(), r.bytes.size());
        }
    }
}

TEST(RequestBuffer, HeadIsReadOnceComplete)
{
    for (qsizetype chunk : {0, 1, 7}) {
        SCOPED_TRACE(chunk);
        const RequestBuffer buffer = received(kHead + "01", chunk);
        ASSERT_TRUE(buffer.head().has_value());
        const RequestBuffer::Head &head = *buffer.head();
        EXPECT_EQ(head.text, QString::fromLatin1(kHead.first(kHead.size() - 4)));
        EXPECT_EQ(head.contentLength, 10);
        // The query ?x=1 is left out of the path and does not keep the route from being
        // recognised.
        EXPECT_EQ(head.path, u"/agent/codex"_s);
        EXPECT_EQ(head.route, Route::agent(AgentSource::codex));
        EXPECT_EQ(head.host, u"4194317"_s);
    }
    const RequestBuffer plain = received("GET http://127.0.0.1:17893/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(plain.head().has_value());
    EXPECT_EQ(plain.head()->path, std::nullopt);
    EXPECT_EQ(plain.head()->route, Route::none());
    EXPECT_EQ(plain.head()->host, std::nullopt);
    // Three of the four closing bytes do not end the head.
    EXPECT_FALSE(received("POST / HTTP/1.1\r\n\r").head().has_value());
}

TEST(RequestBuffer, HeadIsDecodedWithReplacementCharacters)
{
    const RequestBuffer buffer = received("POST /\xff\xfe HTTP/1.1\r\nX-Brevane-Host: caf\xc3\xa9\r\n\r\n");
    ASSERT_TRUE(buffer.head().has_value());
    // Each of the two invalid bytes becomes one U+FFFD, and the head is kept rather than refused.
    EXPECT_EQ(buffer.head()->path, u"/\uFFFD\uFFFD"_s);
    EXPECT_EQ(buffer.head()->host, u"caf\u00e9"_s);
}

TEST(RequestBuffer, LimitOfARequestInAll)
{
    RequestBuffer buffer;
    // Exactly the limit is still allowed; one byte more is over. A run of letters holds no CRLF
    // CRLF, so the head stays open meanwhile.
    buffer.append(QByteArray(RequestBuffer::maxRequestBytes, 'a'));
    EXPECT_FALSE(buffer.isOverLimit());
    EXPECT_EQ(buffer.stage(), Stage::readingHead);
    buffer.append("a");
    EXPECT_TRUE(buffer.isOverLimit());
    EXPECT_EQ(RequestBuffer::maxReadBytes, 65536);
    EXPECT_EQ(RequestBuffer::maxBodyBytes, 65536);
}

} // namespace
} // namespace brevane
