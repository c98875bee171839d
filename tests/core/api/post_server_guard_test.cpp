/*
 * Pins down how check() judges a request from the state of the rate limit, the head as text and
 * the server's token. An empty optional lets the request through; a Refusal pairs the reply for
 * the client with a reason in words. head() builds the text, and the table breaks several rules at
 * once to show which is reported first: rate, Host, Origin, then token.
 */
#include "core/api/post_server_guard.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace brevane::PostServerGuard {
namespace {

using namespace Qt::StringLiterals;

const QString kToken = u"Zk3q_9aT-xW2mP0rL5vB8nC1dE4fG7hJ6kM3sQ0uY2w"_s;
const QString kHost = u"Host: 127.0.0.1:17893"_s;
const QString kBearer = u"Authorization: Bearer "_s + kToken;

QString head(const QStringList &headers)
{
    // CRLF goes between the lines and not after the last, so two headers give three lines and no
    // closing blank line, the same shape RequestBuffer keeps as Head::text. The parentheses make
    // join() work on the whole list, not on the headers alone.
    return (QStringList {u"POST /agent/claude-code HTTP/1.1"_s} + headers).join(u"\r\n"_s);
}

TEST(PostServerGuard, ChecksInOrderWithTheirRepliesAndReasons)
{
    // Kept apart from "wrong token" although the client gets the same unauthorized() reply: the
    // reason alone tells an absent token from a bad one.
    const QString noToken = u"no token (the hook could not read it from the Keychain)"_s;
    const struct
    {
        const char *name;
        bool withinRateLimit;
        // The "another token" row changes just the last of 43 characters, so comparing lengths or
        // a shorter prefix would not catch it.
        QString head;
        std::optional<Refusal> refusal;
    } rows[] = {
        {"everything right", true, head({kHost, kBearer}), std::nullopt},
        {"a browser on the API's own origin", true,
            head({kHost, u"Origin: http://127.0.0.1:17893"_s, kBearer}), std::nullopt},
        // The rate limit comes first: even a perfect request is refused once the window is full.
        {"over the rate limit", false, head({kHost, kBearer}),
            Refusal {PostServerReply::rateLimited(), u"rate limited"_s}},
        {"over the rate limit and wrong in every way", false, head({u"Origin: null"_s}),
            Refusal {PostServerReply::rateLimited(), u"rate limited"_s}},
        {"a rebound name", true, head({u"Host: evil.example:17893"_s, kBearer}),
            Refusal {PostServerReply::badHost(), u"unexpected Host header"_s}},
        {"no Host at all, before the origin", true, head({u"Origin: null"_s, kBearer}),
            Refusal {PostServerReply::badHost(), u"unexpected Host header"_s}},
        {"a foreign page, before the token", true, head({kHost, u"Origin: https://evil.example"_s}),
            Refusal {PostServerReply::forbiddenOrigin(), u"foreign Origin header"_s}},
        {"no Authorization", true, head({kHost}), Refusal {PostServerReply::unauthorized(), noToken}},
        {"an empty Authorization", true, head({kHost, u"Authorization:   "_s}),
            Refusal {PostServerReply::unauthorized(), noToken}},
        // What the hook sends when its lookup found nothing: the scheme alone, perhaps with a blank.
        {"the bare scheme", true, head({kHost, u"Authorization: Bearer "_s}),
            Refusal {PostServerReply::unauthorized(), noToken}},
        {"the bare scheme in lower case is a wrong token", true, head({kHost, u"Authorization: bearer"_s}),
            Refusal {PostServerReply::unauthorized(), u"wrong token"_s}},
        {"another token", true, head({kHost, u"Authorization: Bearer "_s + kToken.left(42) + u'x'}),
            Refusal {PostServerReply::unauthorized(), u"wrong token"_s}},
        {"another scheme", true, head({kHost, u"Authorization: Basic "_s + kToken}),
            Refusal {PostServerReply::unauthorized(), u"wrong token"_s}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(check(r.withinRateLimit, r.head, kToken), r.refusal);
    }
}

TEST(PostServerGuard, AnEmptyServerTokenLetsNothingThrough)
{
    // The bare scheme carries an empty token, equal to the empty server token. A plain comparison
    // would let it in, so a missing token has to be refused whatever the server holds.
    EXPECT_EQ(check(true, head({kHost, u"Authorization: Bearer "_s}), QString()),
        (Refusal {
            PostServerReply::unauthorized(), u"no token (the hook could not read it from the Keychain)"_s}));
    EXPECT_EQ(check(true, head({kHost, kBearer}), QString()),
        (Refusal {PostServerReply::unauthorized(), u"wrong token"_s}));
}

} // namespace
} // namespace brevane::PostServerGuard
