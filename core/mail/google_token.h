#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <optional>

// What the application makes of the answers of Google's token service: a refresh that failed for a
// while (retried after a backoff the service may set) against a grant the service no longer
// accepts (the user must sign in again), and what a revocation's answer means. Pure; any thread.
namespace brevane {

namespace GoogleTokenRefresh {

// Without a Retry-After, a transient failure waits this long; a Retry-After is clamped into 1 ... max.
inline constexpr double kTransientBackoff = 120;
inline constexpr double kMaxBackoff = 900;

struct Outcome
{
    enum class Kind {
        // The grant was refused: ask the user to sign in again.
        signedOut,
        // The service failed for now: no refresh before `after` seconds.
        retry,
    };
    Kind kind = Kind::retry;
    double after = 0;
    QString reason;

    bool operator==(const Outcome &) const = default;
};

// An answer that is not a 200 with an access token. `error` is the answer's "error" member.
[[nodiscard]] Outcome classify(
    int status, const std::optional<QString> &error, std::optional<double> retryAfter);

// A Retry-After header in seconds: a non-negative finite decimal number, blanks around it allowed;
// none for no header, an HTTP date or anything else.
[[nodiscard]] std::optional<double> retryAfterSeconds(const std::optional<QByteArray> &header);

} // namespace GoogleTokenRefresh

namespace GoogleTokenRevoke {

enum class Kind { revoked, alreadyGone, failed };

struct Outcome
{
    Kind kind = Kind::failed;
    QString reason = {};

    bool operator==(const Outcome &) const = default;
};

[[nodiscard]] Outcome classify(int status, const std::optional<QString> &error);

} // namespace GoogleTokenRevoke

namespace GoogleOAuthForm {

// "name=value" pairs joined by "&": values percent-encoded so that only letters, digits and
// "-._~" stay as they are (a "+" or "&" in a token cannot change the form); names are plain words.
[[nodiscard]] QByteArray body(const QList<QPair<QString, QString>> &pairs);

} // namespace GoogleOAuthForm

} // namespace brevane
