#include "core/api/local_api_guard.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

namespace brevane::LocalAPIGuard {
namespace {

using namespace Qt::StringLiterals;
using OptString = std::optional<QString>;

const QString kToken = u"Zk3q_9aT-xW2mP0rL5vB8nC1dE4fG7hJ6kM3sQ0uY2w"_s;

QString request(std::initializer_list<QString> headers)
{
    QStringList lines {u"POST /agent/codex HTTP/1.1"_s};
    for (const QString &h : headers)
        lines << h;
    return lines.join(u"\r\n"_s);
}

TEST(LocalAPIGuard, HeaderValueLooksAtEveryLineAndKeepsEmptyValues)
{
    const struct
    {
        QString head;
        const char16_t *name;
        OptString value;
    } rows[] = {
        {request({u"Host:  127.0.0.1:17893 "_s}), u"host", u"127.0.0.1:17893"_s},
        {request({u"HOST: a"_s, u"Host: b"_s}), u"Host", u"a"_s},
        // Unlike the parser's lookup, an all-blank value is an empty text and the request line counts.
        {request({u"Origin:   "_s}), u"Origin", u""_s},
        {u"Origin: null\r\nHost: x"_s, u"Origin", u"null"_s},
        {request({u"Origin:"_s, u"Origin: later"_s}), u"Origin", u"later"_s},
        {request({u"Host"_s}), u"Host", std::nullopt},
        {request({}), u"Host", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head.toStdString());
        EXPECT_EQ(headerValue(QString::fromUtf16(r.name), r.head), r.value);
    }
}

TEST(LocalAPIGuard, HostMustBeTheLoopbackEndpoint)
{
    const struct
    {
        QString head;
        bool allowed;
    } rows[] = {
        {request({u"Host: 127.0.0.1:17893"_s}), true},
        {request({u"Host: \t127.0.0.1:17893  "_s}), true},
        {request({u"host: 127.0.0.1:17893"_s}), true},
        {request({u"Host: localhost:17893"_s}), false},
        {request({u"Host: 127.0.0.1"_s}), false},
        {request({u"Host: 127.0.0.1:80"_s}), false},
        {request({u"Host: 127.0.0.1:178930"_s}), false},
        {request({u"Host: evil.example:17893"_s}), false},
        {request({u"Host: 127.0.0.1:17893, evil"_s}), false},
        {request({u"Host: "_s}), false},
        {request({}), false},
        // The first Host line decides.
        {request({u"Host: evil.example"_s, u"Host: 127.0.0.1:17893"_s}), false},
        {u"POST / HTTP/1.1\nHost: 127.0.0.1:17893"_s, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head.toStdString());
        EXPECT_EQ(isHostAllowed(r.head), r.allowed);
    }
}

TEST(LocalAPIGuard, OriginWhenPresentMustBeTheAPIsOwn)
{
    const struct
    {
        QString head;
        bool allowed;
    } rows[] = {
        {request({u"Host: 127.0.0.1:17893"_s}), true},
        {request({u"Origin: http://127.0.0.1:17893"_s}), true},
        {request({u"Origin: https://127.0.0.1:17893"_s}), true},
        {request({u"Origin: null"_s}), false},
        {request({u"Origin: http://localhost:17893"_s}), false},
        {request({u"Origin: http://127.0.0.1:17893/"_s}), false},
        {request({u"Origin: HTTP://127.0.0.1:17893"_s}), false},
        {request({u"Origin: https://evil.example"_s}), false},
        {request({u"Origin: "_s}), false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head.toStdString());
        EXPECT_EQ(isOriginAllowed(r.head), r.allowed);
    }
    EXPECT_EQ(allowedOrigins().size(), 2);
}

TEST(LocalAPIGuard, AuthorizationCarriesTheBearerToken)
{
    const struct
    {
        QString header;
        bool authorized;
    } rows[] = {
        {u"Authorization: Bearer "_s + kToken, true},
        {u"Authorization: bearer "_s + kToken, true},
        {u"Authorization: BEARER "_s + kToken, true},
        {u"authorization:Bearer "_s + kToken + u"  \t"_s, true},
        {u"Authorization: Bearer  "_s + kToken, false},
        {u"Authorization: Basic "_s + kToken, false},
        {u"Authorization: Bearer"_s, false},
        {u"Authorization: Bearer "_s, false},
        {u"Authorization: "_s + kToken, false},
        {u"Authorization: Bearer\t"_s + kToken, false},
        {u"Authorization: Bearer "_s + kToken.chopped(1), false},
        {u"Authorization: Bearer "_s + kToken + u"x"_s, false},
        {u"Authorization: Bearer "_s + kToken + u" x"_s, false},
        {u"Authorization: Bearer "_s + kToken.toLower(), false},
        {u"X-Other: Bearer "_s + kToken, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.header.toStdString());
        EXPECT_EQ(isAuthorized(request({r.header}), kToken), r.authorized);
    }
    EXPECT_FALSE(isAuthorized(request({}), kToken));
    // The first Authorization line decides.
    EXPECT_FALSE(
        isAuthorized(request({u"Authorization: Bearer x"_s, u"Authorization: Bearer "_s + kToken}), kToken));
}

// Found by fuzzing a head with two blanks after the scheme: the rest after the first blank is taken
// unchanged, so the second blank belongs to the token. Such a header matches only a token that
// itself begins with a blank, which no real token does.
TEST(LocalAPIGuard, TheRestAfterTheSchemeIsTakenUnchanged)
{
    const QString head = request({u"Authorization: Bearer  fuzz-token"_s});
    EXPECT_FALSE(isAuthorized(head, u"fuzz-token"_s));
    EXPECT_TRUE(isAuthorized(head, u" fuzz-token"_s));
}

TEST(LocalAPIGuard, AnEmptyServerTokenAuthorisesNothing)
{
    for (const QString &header :
        {u"Authorization: Bearer "_s, u"Authorization: Bearer"_s, u"Authorization:"_s})
        EXPECT_FALSE(isAuthorized(request({header}), QString())) << header.toStdString();
}

TEST(LocalAPIGuard, ConstantTimeEqualsComparesUtf8Bytes)
{
    const struct
    {
        QString a, b;
        bool equal;
    } rows[] = {
        {u""_s, u""_s, true},
        {kToken, kToken, true},
        {u"\u00e9"_s, u"e\u0301"_s, false}, // the same letter, other bytes
        {u"abc"_s, u"abd"_s, false},
        {u"abc"_s, u"ab"_s, false},
        {u"ab"_s, u"abc"_s, false},
        // A missing byte counts as 0, but the length mismatch alone refuses.
        {u"ab"_s, u"ab\u0000"_s, false},
        {u""_s, u"\u0000"_s, false},
        {u"\U0001F600"_s, u"\U0001F600"_s, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.a.toStdString() + " / " + r.b.toStdString());
        EXPECT_EQ(constantTimeEquals(r.a, r.b), r.equal);
        EXPECT_EQ(constantTimeEquals(r.b, r.a), r.equal);
    }
}

// Refusing a guess must not take less time the earlier it goes wrong. A plain comparison that stops at
// the first differing byte is thousands of times faster on the first row than on the second; a
// constant-time one takes the same time for both. The bound is generous against scheduling noise.
TEST(LocalAPIGuard, RefusalTimeDoesNotDependOnWhereTheTextsDiffer)
{
    constexpr qsizetype kSize = 4 * 1024 * 1024;
    const QByteArray expected(kSize, 'a');
    QByteArray firstDiffers = expected;
    firstDiffers[0] = 'b';
    QByteArray lastDiffers = expected;
    lastDiffers[kSize - 1] = 'b';
    const QByteArray longer = expected + 'a';

    const auto fastest = [&](const QByteArray &guess) {
        auto best = std::chrono::nanoseconds::max();
        for (int round = 0; round < 15; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const bool equal = constantTimeEquals(QByteArrayView(guess), QByteArrayView(expected));
            const auto elapsed = std::chrono::steady_clock::now() - start;
            EXPECT_FALSE(equal);
            best = std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
        }
        return double(std::max<qint64>(best.count(), 1));
    };
    const double first = fastest(firstDiffers);
    const double last = fastest(lastDiffers);
    EXPECT_GT(first / last, 0.25) << first << " ns vs " << last << " ns";
    EXPECT_LT(first / last, 4.0) << first << " ns vs " << last << " ns";
    // A length mismatch is not answered at once either.
    const double mismatch = fastest(longer);
    EXPECT_GT(mismatch / last, 0.25) << mismatch << " ns vs " << last << " ns";
}

} // namespace
} // namespace brevane::LocalAPIGuard
