#pragma once

#include <QDateTime>

#include <optional>

namespace brevane {

// Decides when repeated poll failures of one mailbox are reported to the user (once per streak),
// when they are held back because the mailbox keeps flapping, and when a reported problem has
// cleared. The e-mail watcher keeps one per mailbox for its life, on its IMAP queue; "now" is an
// argument and nothing is persisted.
struct EmailTroubleSiren
{
    // Failures in a row that surface when the failing poll was an authentication refusal.
    static constexpr int authThreshold = 3;
    // Failures in a row that surface for any other failure.
    static constexpr int networkThreshold = 5;
    // A streak reaching networkThreshold sooner than this after the last recovery is held as flapping.
    static constexpr qint64 flapCoolOffSeconds = 3600;
    // A held streak surfaces anyway at this many failures.
    static constexpr int hardSurfaceThreshold = 20;

    enum class Failure {
        quiet,
        surface,
        heldAsFlap,
    };
    enum class Success {
        quiet,
        recovered,
    };

    // Failed polls since the last successful one, of any kind: the kinds share one streak.
    int consecutiveFailures = 0;
    // The current streak has been reported to the user.
    bool reported = false;
    // The current streak reached its threshold but is held back as flapping.
    bool held = false;
    // When a reported or held streak last ended in a successful poll.
    std::optional<QDateTime> lastRecovery = std::nullopt;

    // `authRejected`: the failed poll was refused for bad credentials.
    Failure noteFailure(bool authRejected, const QDateTime &now);
    Success noteSuccess(const QDateTime &now);
    // Forgets the streak and the flap window; whether the streak was reported stays.
    void reset();

    bool operator==(const EmailTroubleSiren &) const = default;
};

} // namespace brevane
