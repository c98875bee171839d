#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace brevane {

// A phone relays a text twice: as the message in its conversation and as the
// notification its messaging app posts about it, in either order and moments
// apart. This remembers what came by each path for a short window, so that the
// copy that comes by the other path is not carded a second time. Reads no
// clock: the caller says what time it is.
class CrossPathEchoes
{
public:
    enum class Path {
        conversation,
        notification,
    };

    explicit CrossPathEchoes(double window);

    // True when the same text came by the other path within the window; the
    // text is remembered for its own path either way. Texts compare with runs
    // of white space folded and the ends trimmed; an empty text is never an echo.
    [[nodiscard]] bool isEcho(Path path, const QString &text, const QDateTime &at);

private:
    struct Seen
    {
        Path path;
        QString key;
        QDateTime at;
    };

    double m_window;
    QList<Seen> m_recent;
};

} // namespace brevane
