#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace brevane {

// A text the user sends to their own number or address is recorded twice by Messages,
// as sent and as received, a moment apart. The Messages watcher owns one filter (window
// 2 s) on its queue and asks it about every VIP text; the second copy is the echo to drop.
// Reads no clock: the caller says what time it is.
class SelfEchoFilter
{
public:
    explicit SelfEchoFilter(double window);

    // Seconds an own text is remembered.
    [[nodiscard]] double window() const { return m_window; }

    // True for the second copy of an own text inside the window; that copy uses up the
    // memory, so a third copy passes again. Texts of other VIPs are never echoes and are
    // not remembered.
    [[nodiscard]] bool isEcho(const QString &vipName, const QString &text, bool isSelf, const QDateTime &at);

private:
    struct Seen
    {
        QString key;
        QDateTime at;
    };

    double m_window;
    QList<Seen> m_recent; // oldest first
};

} // namespace brevane
