#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace brevane {

// A copy onto the shelf that is still running after 0.4 s. Identified by `id`.
struct ShelfPending
{
    // Drawn when the copy starts.
    QUuid id = {};
    // The source's last path component.
    QString name = {};
    QString sourcePath = {};
    // A cloud placeholder whose download has not been seen to finish.
    bool downloading = false;
    // Download progress 0 to 1; none while no progress has been seen.
    std::optional<double> fraction = std::nullopt;

    bool operator==(const ShelfPending &) const = default;
};

} // namespace brevane
