#pragma once

#include <QtGlobal>

#include <optional>

namespace brevane {

// One detailed reading of the internal battery's health and electrical state.
// A field is absent when its source value is missing, malformed or outside its
// accepted range. On Linux `rawHealthPercent` and `designCycleCount` have no
// source and stay absent.
struct BatteryDetail
{
    // Capacity at full charge today over the capacity when new, 1 to 100.
    std::optional<qint64> healthPercent = std::nullopt;
    std::optional<qint64> rawHealthPercent = std::nullopt;
    std::optional<qint64> cycleCount = std::nullopt;
    std::optional<qint64> designCycleCount = std::nullopt;
    std::optional<double> temperatureC = std::nullopt;
    // Never negative.
    std::optional<double> watts = std::nullopt;
    std::optional<double> volts = std::nullopt;
    // Negative while discharging.
    std::optional<qint64> milliamps = std::nullopt;
    std::optional<qint64> remainingmAh = std::nullopt;
    std::optional<qint64> fullChargemAh = std::nullopt;
    std::optional<qint64> designmAh = std::nullopt;
    std::optional<bool> fullyCharged = std::nullopt;

    bool operator==(const BatteryDetail &) const = default;
};

} // namespace brevane
