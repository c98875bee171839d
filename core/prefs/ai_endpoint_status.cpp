/*
 * Picks the line shown under a typed base URL by testing in a fixed order: refused, blank, this
 * computer, then anywhere else. The caller supplies the verdict and the host; only blankness and
 * loopback are worked out here.
 */
#include "core/prefs/ai_endpoint_status.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/ai_endpoint.h"

namespace brevane {

std::optional<AIEndpointStatus> AIEndpointStatus::of(
    const QString &baseURL, bool rejected, const std::optional<QString> &host)
{
    // Refusal is tested first, so a rejected address never gets the on-device or cloud wording,
    // whatever its host.
    if (rejected)
        return AIEndpointStatus {Kind::missing,
            QStringLiteral(
                "Use an https:// address. Plain http is allowed only to this computer (localhost or "
                "127.0.0.1); anywhere else the key and your messages would cross the network "
                "unencrypted, so Brevane won't send them.")};
    if (HorizontalWhitespace::trimmed(baseURL).isEmpty())
        return std::nullopt;
    const QString shownHost = host.value_or(QString());
    if (AIEndpoint::isLoopbackHost(host))
        return AIEndpointStatus {Kind::granted,
            QStringLiteral("On-device: replies are generated at ") + shownHost
                + QStringLiteral(". No message text leaves this computer.")};
    // What is not known to be loopback lands here, so the privacy warning is the default.
    return AIEndpointStatus {Kind::missing,
        QStringLiteral("Cloud: when enabled, each incoming message and its sender are sent to ") + shownHost
            + QStringLiteral(" to write replies, so that text leaves your computer.")};
}

} // namespace brevane
