/*
 * Accumulates decimal digits into a window number, giving none for other text.
 */
#include "core/api/agent_host.h"

#include <limits>

namespace brevane::AgentHost {

std::optional<quint32> windowID(const std::optional<QString> &host)
{
    // Ten digits are enough for 4294967295, and the quint64 below holds ten nines without
    // overflowing.
    if (!host || host->isEmpty() || host->size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : *host) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value == 0 || value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(value);
}

} // namespace brevane::AgentHost
