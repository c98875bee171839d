#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace brevane {

// A phone relays a text twice: as the message in its conversation and as the
// notification its messaging app posts about it, in either order and moments
// apart. This remembers what came by each path for a short window, so that the
// copy that comes by the other path is not carded a second time. The same
// words from someone else are another message: a copy is the same text from
// the same sender. Reads no clock: the caller says what time it is.
class CrossPathEchoes
{
public:
    enum class Path {
        conversation,
        notification,
    };

    explicit CrossPathEchoes(double window);

    // True when the same text from the same sender came by the other path
    // within the window; the text is remembered for its own path either way.
    // Texts compare with runs of white space folded and the ends trimmed; an
    // empty text is never an echo. `senders` are the names each path knows the
    // sender by (a conversation: the address and the VIP's name; a notification:
    // its title and the VIP's name): two copies share a sender when any of their
    // names match, numbers as phone numbers (the VIP rules' forms) and other
    // names with case and spacing folded. No senders means the text alone makes
    // the message (a code: the same code from anyone is the card already shown).
    [[nodiscard]] bool isEcho(
        Path path, const QString &text, const QStringList &senders, const QDateTime &at);

private:
    struct Seen
    {
        Path path;
        QString key;
        QStringList senders;
        QDateTime at;
    };

    double m_window;
    QList<Seen> m_recent;
};

} // namespace brevane
