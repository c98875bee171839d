/*
 * Tells whether the settings can support a suggestion request; the endpoint rules are asked last,
 * once no field is blank.
 */
#include "core/messages/ai_config.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/ai_endpoint.h"

namespace brevane {

bool AIConfig::isConfigured() const
{
    return enabled && !HorizontalWhitespace::trimmed(apiKey).toString().isEmpty()
        && !HorizontalWhitespace::trimmed(baseURL).toString().isEmpty()
        && !HorizontalWhitespace::trimmed(model).toString().isEmpty() && AIEndpoint::isAcceptable(baseURL);
}

} // namespace brevane
