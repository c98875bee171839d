#pragma once

#include "core/media/battery_detail.h"
#include "core/media/battery_info.h"
#include "core/media/bt_accessory_battery.h"

#include <QList>

#include <functional>
#include <optional>

namespace brevane {

// The batteries as the battery model reads them: the internal battery's level
// and state, its detailed reading, and the connected Bluetooth accessories,
// each read synchronously on the calling (main) thread. Changes of the power
// source and of accessory connections are reported to the handlers on the
// main thread; nothing is polled.
class PowerSources
{
public:
    virtual ~PowerSources();

    // None without an internal battery.
    [[nodiscard]] virtual std::optional<BatteryInfo> readInfo() = 0;
    // None when no battery can be read in detail.
    [[nodiscard]] virtual std::optional<BatteryDetail> readDetail() = 0;
    // Connected devices, with or without levels, in the system's order.
    [[nodiscard]] virtual QList<BTAccessoryBattery> readAccessories() = 0;

    // Replaces the handler of power-source changes.
    virtual void setPowerChanged(std::function<void()> handler) = 0;
    // Replaces the handler of accessory connections and disconnections.
    virtual void setAccessoriesChanged(std::function<void()> handler) = 0;
};

} // namespace brevane
