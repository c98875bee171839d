#pragma once

#include <QString>

#include <optional>

namespace brevane {

// The newest VIP card that was held instead of shown, as the card model keeps
// it for the live-activity model's VIP-waiting wing.
struct HeldVIP
{
    // The held card's title.
    QString name = {};
    // The held card's picture, if it had one.
    std::optional<QString> imagePath = std::nullopt;

    bool operator==(const HeldVIP &) const = default;
};

} // namespace brevane
