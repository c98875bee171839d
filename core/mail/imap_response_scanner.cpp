/*
 * Walks a growing response buffer with a resumable cursor, so each call to scan() continues where
 * the last one stopped. Control alternates between two states: skipping the content of a literal
 * while m_literalLeft is above zero, and otherwise cutting lines at CR LF. Each line is measured,
 * then handed to look(), and only then checked for a literal announcement that switches the state.
 * A status or a broken bound is final, and later calls return at once.
 */
#include "core/mail/imap_response_scanner.h"

#include <QString>

#include <algorithm>

namespace brevane {

namespace {

// The size of the literal announced at the end of a response line ("{n}"); none when the line
// announces none. A size too large to count is as good as never arriving.
std::optional<qint64> literalSize(QByteArrayView line)
{
    if (!line.endsWith('}'))
        return std::nullopt;
    const qsizetype open = line.lastIndexOf('{');
    // Needs at least one digit between the braces, so "{}" announces nothing while "{5}" gives 5.
    if (open < 0 || open + 2 > line.size() - 1)
        return std::nullopt;
    qint64 size = 0;
    for (const char c : line.sliced(open + 1, line.size() - open - 2)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Checked before multiplying, so size * 10 + 9 can't overflow; the digits after that point
        // are no longer looked at.
        if (size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        size = size * 10 + (c - '0');
    }
    return size;
}

} // namespace

// The space belongs to the prefix so that tag "A1" doesn't match a line starting with "A12 ".
IMAPResponseScanner::IMAPResponseScanner(QByteArray tag, Limits limits)
    : m_prefix(tag.isEmpty() ? QByteArray() : std::move(tag) + ' ')
    , m_limits(limits)
{ }

// May see the same unfinished line several times as it grows. That is harmless: "A1 O" sets
// nothing, and a later call with "A1 OK" sets the status.
void IMAPResponseScanner::look(QByteArrayView line)
{
    if (line.startsWith('+'))
        m_continuation = true;
    if (m_prefix.isEmpty() || !line.startsWith(m_prefix))
        return;
    const QByteArrayView rest = line.sliced(m_prefix.size());
    if (rest.startsWith("OK"))
        m_status = true;
    else if (rest.startsWith("NO") || rest.startsWith("BAD"))
        m_status = false;
}

void IMAPResponseScanner::scan(const QByteArray &response)
{
    if (m_status || m_problem != Problem::none)
        return;
    if (response.size() > m_limits.answer) {
        m_problem = Problem::answerTooLarge;
        return;
    }
    const QByteArrayView bytes(response);
    while (m_position < bytes.size()) {
        if (m_literalLeft > 0) {
            const qsizetype skipped = qsizetype(std::min<qint64>(m_literalLeft, bytes.size() - m_position));
            m_position += skipped;
            m_literalLeft -= skipped;
            if (m_literalLeft > 0)
                return;
            // What follows the literal is scanned as a line of its own, so it can announce a
            // further literal.
            m_lineStart = m_position;
            continue;
        }
        // A CR seen last time may have been waiting for its LF.
        const qsizetype cr = response.indexOf("\r\n", std::max(m_lineStart, m_position - 1));
        if (cr < 0) {
            m_position = bytes.size();
            const QByteArrayView partial = bytes.sliced(m_lineStart);
            // An unfinished line is measured too; otherwise a line that never ends would be
            // stopped only by the answer bound.
            if (partial.size() > m_limits.line)
                m_problem = Problem::lineTooLong;
            else
                look(partial);
            return;
        }
        const QByteArrayView line = bytes.sliced(m_lineStart, cr - m_lineStart);
        if (line.size() > m_limits.line) {
            m_problem = Problem::lineTooLong;
            return;
        }
        look(line);
        if (m_status)
            return;
        m_position = m_lineStart = cr + 2;
        if (const std::optional<qint64> size = literalSize(line)) {
            // Compared on the announced size, before any of the content has to arrive.
            if (*size > m_limits.literal) {
                m_problem = Problem::literalTooLarge;
                return;
            }
            m_literalLeft = *size;
        }
    }
}

QString IMAPResponseScanner::problemText() const
{
    switch (m_problem) {
    case Problem::none:
        return {};
    case Problem::lineTooLong:
        return QStringLiteral("a response line is longer than %1 bytes").arg(m_limits.line);
    case Problem::literalTooLarge:
        return QStringLiteral("a literal is larger than %1 bytes").arg(m_limits.literal);
    case Problem::answerTooLarge:
        return QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.answer);
    }
    return {};
}

} // namespace brevane
