#include "core/cards/self_echo_filter.h"

namespace brevane {

SelfEchoFilter::SelfEchoFilter(double window)
    : m_window(window)
{ }

bool SelfEchoFilter::isEcho(const QString &vipName, const QString &text, bool isSelf, const QDateTime &at)
{
    if (!isSelf)
        return false;

    // An entry exactly `window` old still counts.
    m_recent.removeIf([&](const Seen &seen) { return double(seen.at.msecsTo(at)) / 1000.0 > m_window; });

    // The unit separator keeps "a" + "bc" apart from "ab" + "c". Canonically equivalent
    // texts are the same text.
    const QString key = (vipName + QChar(0x1F) + text).normalized(QString::NormalizationForm_C);
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        if (m_recent.at(i).key == key) {
            m_recent.removeAt(i);
            return true;
        }
    }
    m_recent.append({key, at});
    return false;
}

} // namespace brevane
