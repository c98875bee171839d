/*
 * Covers how answers from the token server turn into decisions, using plain values instead of
 * requests. A Retry-After header is first parsed into seconds, and that result goes into the
 * refresh classifier together with the HTTP status and the error code. Revoking has a classifier
 * of its own, and the form encoder for request bodies is checked last.
 */
#include "core/mail/google_token.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Refresh = GoogleTokenRefresh::Outcome;

TEST(GoogleTokenRefresh, RetryAfterHeaderInSeconds)
{
    // Only plain digits with an optional decimal point count, with blanks around them ignored. A
    // sign, an exponent, a date or a word gives no value, which is not the same as 0: zero is a
    // valid wait.
    const struct
    {
        std::optional<QByteArray> header;
        std::optional<double> seconds;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"30", 30},
        {" \t30 ", 30},
        {"0", 0},
        {"1.5", 1.5},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"inf", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GoogleTokenRefresh::retryAfterSeconds(c.header), c.seconds)
            << c.header.value_or("(none)").data();
}

TEST(GoogleTokenRefresh, RefusedGrantIsASignOutEverythingElseWaits)
{
    using K = Refresh::Kind;
    // The error code decides before the header does: invalid_grant with a Retry-After of 30 is
    // still a sign-out with no wait. The other answers are retried after 120 seconds if there is
    // no usable header, otherwise after its value held between 1 and 900, so 0 becomes 1 and 3600
    // becomes 900.
    const struct
    {
        int status;
        std::optional<QString> error;
        std::optional<QByteArray> retryAfter;
        Refresh outcome;
    } cases[] = {
        {400, QStringLiteral("invalid_grant"), "30", {K::signedOut, 0, QStringLiteral("invalid_grant")}},
        {401, QStringLiteral("invalid_client"), std::nullopt,
            {K::signedOut, 0, QStringLiteral("invalid_client")}},
        {400, QStringLiteral("invalid_request"), std::nullopt,
            {K::retry, 120, QStringLiteral("invalid_request, HTTP 400")}},
        {503, std::nullopt, std::nullopt, {K::retry, 120, QStringLiteral("HTTP 503")}},
        {503, std::nullopt, " 30 ", {K::retry, 30, QStringLiteral("HTTP 503")}},
        {429, std::nullopt, "0", {K::retry, 1, QStringLiteral("HTTP 429")}},
        {429, std::nullopt, "3600", {K::retry, 900, QStringLiteral("HTTP 429")}},
        {429, std::nullopt, "-1", {K::retry, 120, QStringLiteral("HTTP 429")}},
        {429, std::nullopt, "later", {K::retry, 120, QStringLiteral("HTTP 429")}},
        {200, std::nullopt, std::nullopt, {K::retry, 120, QStringLiteral("HTTP 200")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(GoogleTokenRefresh::classify(
                      c.status, c.error, GoogleTokenRefresh::retryAfterSeconds(c.retryAfter)),
            c.outcome);
    }
}

TEST(GoogleTokenRevoke, AnswersAndForm)
{
    using K = GoogleTokenRevoke::Kind;
    EXPECT_EQ(GoogleTokenRevoke::classify(200, std::nullopt), GoogleTokenRevoke::Outcome {K::revoked});
    EXPECT_EQ(GoogleTokenRevoke::classify(400, QStringLiteral("invalid_token")),
        GoogleTokenRevoke::Outcome {K::alreadyGone});
    EXPECT_EQ(GoogleTokenRevoke::classify(500, std::nullopt),
        (GoogleTokenRevoke::Outcome {K::failed, QStringLiteral("HTTP 500")}));
    EXPECT_EQ(GoogleTokenRevoke::classify(400, QStringLiteral("unsupported_token_type")),
        (GoogleTokenRevoke::Outcome {K::failed, QStringLiteral("unsupported_token_type, HTTP 400")}));

    // Characters are encoded byte by byte from UTF-8, so é gives %C3%A9, and a blank gives %20. A
    // plus sign must become %2B, because a form decoder reads a bare one as a blank.
    EXPECT_EQ(GoogleOAuthForm::body({{QStringLiteral("token"), QStringLiteral("1//a+b&c=d é~-._")},
                  {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}),
        "token=1%2F%2Fa%2Bb%26c%3Dd%20%C3%A9~-._&grant_type=refresh_token");
}

} // namespace
} // namespace brevane
