#pragma once

#include <QtGlobal>

namespace brevane {

// The internal battery's level and charging state, as the battery model publishes it.
struct BatteryInfo
{
    // Charge level, 0 to 100.
    qint64 percent = 0;
    // Charging, or not charging but reporting itself fully charged.
    bool charging = false;

    bool operator==(const BatteryInfo &) const = default;
};

} // namespace brevane
