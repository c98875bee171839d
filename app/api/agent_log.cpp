#include "app/api/agent_log.h"

#include "platform/logging/logging.h"

namespace brevane {

void agentLog(const QString &text)
{
    qCInfo(lcAgent).noquote() << text;
}

} // namespace brevane
