#include "core/messages/ai_config.h"

#include "core/cards/ai_endpoint.h"
#include "core/messages/spaces_and_tabs.h"

namespace brevane {

bool AIConfig::isConfigured() const
{
    return enabled && !SpacesAndTabs::trimmed(apiKey).isEmpty() && !SpacesAndTabs::trimmed(baseURL).isEmpty()
        && !SpacesAndTabs::trimmed(model).isEmpty() && AIEndpoint::isAcceptable(baseURL);
}

} // namespace brevane
