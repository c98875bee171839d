#include "core/messages/cross_path_echoes.h"

namespace brevane {

CrossPathEchoes::CrossPathEchoes(double window)
    : m_window(window)
{ }

bool CrossPathEchoes::isEcho(Path path, const QString &text, const QDateTime &at)
{
    const QString key = text.simplified();
    if (key.isEmpty())
        return false;
    m_recent.removeIf([&](const Seen &seen) { return double(seen.at.msecsTo(at)) / 1000.0 > m_window; });
    bool echo = false;
    for (const Seen &seen : std::as_const(m_recent)) {
        if (seen.path != path && seen.key == key) {
            echo = true;
            break;
        }
    }
    m_recent.append({path, key, at});
    return echo;
}

} // namespace brevane
