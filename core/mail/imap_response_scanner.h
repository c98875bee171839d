#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <limits>
#include <optional>

namespace brevane {

// The most a server may send. Generous enough that no real mailbox meets them.
struct IMAPResponseLimits
{
    // One line outside literals. The longest real one is a SEARCH answer, which lists every
    // matching UID on one line: a million unseen messages with ten-digit UIDs come to 11 MB.
    qint64 line = 16 * 1024 * 1024;
    // One literal. The only ones the client asks for are four header fields of one message, a
    // few KiB even with long authentication reports.
    qint64 literal = 1024 * 1024;
    // One whole answer: the longest line and everything a SELECT, LIST or ten-message FETCH brings.
    qint64 answer = 32 * 1024 * 1024;

    [[nodiscard]] static IMAPResponseLimits none()
    {
        constexpr qint64 kAny = std::numeric_limits<qint64>::max();
        return {kAny, kAny, kAny};
    }
};

// Follows one command's response as it arrives and says when it is complete (its tagged status),
// whether it holds a continuation request, and whether it broke a bound. Every byte is looked at
// once however the response is cut into reads, and a literal's content is skipped by its byte count,
// so header text that looks like a tagged line never ends a FETCH early. Plain value; one per
// command.
class IMAPResponseScanner
{
public:
    using Limits = IMAPResponseLimits;

    enum class Problem {
        none,
        lineTooLong,
        literalTooLarge,
        answerTooLarge,
    };

    // An empty tag completes nothing: the scan then only looks for continuations and bounds.
    explicit IMAPResponseScanner(QByteArray tag, Limits limits = {});

    // Looks at the bytes of `response` it has not seen yet. `response` only ever grows between
    // calls; the bytes already seen stay as they were. Nothing more is looked at once the status is
    // known or a bound was broken.
    void scan(const QByteArray &response);

    // True for the tag's OK, false for its NO or BAD; none while the response is incomplete. The
    // last line counts before its CR LF has arrived.
    [[nodiscard]] std::optional<bool> status() const { return m_status; }
    // A line beginning with "+" outside literals was seen.
    [[nodiscard]] bool sawContinuation() const { return m_continuation; }
    [[nodiscard]] Problem problem() const { return m_problem; }
    // What the broken bound was, for the error text; empty without one.
    [[nodiscard]] QString problemText() const;

private:
    // Looks at one line (complete or not yet) for the tagged status and a continuation.
    void look(QByteArrayView line);

    const QByteArray m_prefix;
    const Limits m_limits;
    qsizetype m_position = 0; // the first byte not examined yet
    qsizetype m_lineStart = 0;
    qint64 m_literalLeft = 0; // content bytes of a literal still to skip
    std::optional<bool> m_status;
    bool m_continuation = false;
    Problem m_problem = Problem::none;
};

} // namespace brevane
