#include "core/api/agent_presence.h"

namespace brevane::AgentPresence {

bool shouldShow(const std::optional<QString> &host, const std::optional<QString> &frontmost)
{
    if (!host || host->isEmpty() || !frontmost)
        return true;
    // Exact: identifiers that differ only in letter case name different applications.
    return *host != *frontmost;
}

} // namespace brevane::AgentPresence
