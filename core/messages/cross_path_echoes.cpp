/*
 * Recognises a message that arrives again by another path, by comparing its text and senders with
 * those remembered from the recent window. A call with text first drops expired entries, then
 * searches, then records the message itself, so isEcho changes state even when it answers false.
 */
#include "core/messages/cross_path_echoes.h"

#include "core/cards/vip_matcher.h"

namespace brevane {
namespace {

// Far more texts than a person gets in a window; a flood beyond it forgets its oldest, so that each
// look stays cheap.
constexpr qsizetype kRemembered = 256;

bool isPhoneNumber(const QString &name)
{
    bool digit = false;
    for (const QChar c : name) {
        if (c.isDigit())
            digit = true;
        else if (!QStringView(u"+-(). ").contains(c))
            return false;
    }
    return digit;
}

bool sameSender(const QString &a, const QString &b)
{
    if (isPhoneNumber(a) && isPhoneNumber(b))
        return VIPMatcher::matches(a, b);
    return a.simplified().toCaseFolded() == b.simplified().toCaseFolded();
}

bool shareASender(const QStringList &a, const QStringList &b)
{
    // When one side names no sender, the text alone decides.
    if (a.isEmpty() || b.isEmpty())
        return true;
    for (const QString &one : a) {
        for (const QString &other : b) {
            // Blank names are skipped, since two of them would otherwise match.
            if (!one.trimmed().isEmpty() && sameSender(one, other))
                return true;
        }
    }
    return false;
}

} // namespace

CrossPathEchoes::CrossPathEchoes(double window)
    : m_window(window)
{ }

bool CrossPathEchoes::isEcho(Path path, const QString &text, const QStringList &senders, const QDateTime &at)
{
    const QString key = text.simplified();
    if (key.isEmpty())
        return false;
    // Entries aged exactly the window are kept, as are those stamped later than `at`, whose age is
    // negative.
    m_recent.removeIf([&](const Seen &seen) { return double(seen.at.msecsTo(at)) / 1000.0 > m_window; });
    bool echo = false;
    for (const Seen &seen : std::as_const(m_recent)) {
        // The same text repeated on one path is no echo.
        if (seen.path != path && seen.key == key && shareASender(seen.senders, senders)) {
            echo = true;
            break;
        }
    }
    if (m_recent.size() >= kRemembered)
        m_recent.removeFirst();
    m_recent.append({path, key, senders, at});
    return echo;
}

} // namespace brevane
