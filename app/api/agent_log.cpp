#include "app/api/agent_log.h"

#include "core/base/log_escape.h"
#include "platform/logging/logging.h"

namespace brevane {

void agentLog(const QString &text)
{
    // The lines carry fields of the agent's own event and request head, written by whoever can post.
    qCInfo(lcAgent).noquote() << LogEscape::escaped(text);
}

} // namespace brevane
