#pragma once

#include <QString>

#include <optional>

namespace brevane {

// The one-line verdict under the AI pane's base URL, worked out as the user types: refused (plain
// http to another machine, no scheme, no host), on this computer, or in the cloud. A plain value.
struct AIEndpointStatus
{
    // The status line's symbol: `granted` green, `missing` orange.
    enum class Kind {
        granted,
        missing,
    };

    Kind kind = Kind::missing;
    QString text = {};

    // None when the base URL is empty after trimming spaces and tabs. `rejected` and `host` are the
    // AI store's verdict and host for the same text.
    [[nodiscard]] static std::optional<AIEndpointStatus> of(
        const QString &baseURL, bool rejected, const std::optional<QString> &host);

    bool operator==(const AIEndpointStatus &) const = default;
};

} // namespace brevane
