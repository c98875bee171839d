#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// A connected Bluetooth accessory and its levels (percent, 1 to 100). BlueZ
// reports one level per device, so on Linux `left`, `right` and `caseLevel`
// stay absent.
struct BTAccessoryBattery
{
    // The device's address; its name when it has none; "unknown" otherwise.
    QString id = {};
    // "Bluetooth device" when the device has no name.
    QString name = {};
    std::optional<qint64> single = std::nullopt;
    std::optional<qint64> left = std::nullopt;
    std::optional<qint64> right = std::nullopt;
    std::optional<qint64> caseLevel = std::nullopt;

    [[nodiscard]] bool hasLevel() const { return single || left || right || caseLevel; }

    bool operator==(const BTAccessoryBattery &) const = default;
};

} // namespace brevane
