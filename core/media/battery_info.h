#pragma once

#include <QtGlobal>

#include <optional>

namespace brevane {

// The internal battery's level and charging state, as the battery model publishes it.
struct BatteryInfo
{
    // Charge level, 0 to 100.
    qint64 percent = 0;
    // Charging, or not charging but reporting itself fully charged.
    bool charging = false;
    // Minutes until full while charging, until empty otherwise; none when the
    // system gives no positive figure.
    std::optional<qint64> minutesRemaining = std::nullopt;
    // Running on the charger.
    bool onAC = false;

    bool operator==(const BatteryInfo &) const = default;
};

} // namespace brevane
