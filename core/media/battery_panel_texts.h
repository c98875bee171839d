#pragma once

#include "core/media/battery_detail.h"
#include "core/media/battery_info.h"
#include "core/media/bt_accessory_battery.h"

#include <QString>

#include <optional>

namespace brevane {

// What the battery window shows of the readings: its colours (by name:
// "green", "orange", "red", "secondary"), symbols and texts. Pure.
namespace BatteryPanelTexts {

[[nodiscard]] QString levelColour(const std::optional<BatteryInfo> &info);
[[nodiscard]] QString stateSymbol(
    const std::optional<BatteryInfo> &info, const std::optional<BatteryDetail> &detail);
[[nodiscard]] QString stateText(
    const std::optional<BatteryInfo> &info, const std::optional<BatteryDetail> &detail);
// "Until Full" while charging, "Remaining" otherwise (shown in upper case).
[[nodiscard]] QString remainingCaption(const std::optional<BatteryInfo> &info);
// The time left ("1h 14m"), or "Calculating…" without one.
[[nodiscard]] QString remainingValue(const std::optional<BatteryInfo> &info);
[[nodiscard]] QString temperatureColour(std::optional<double> celsius);
[[nodiscard]] QString temperatureWord(std::optional<double> celsius);
[[nodiscard]] QString healthColour(std::optional<qint64> healthPercent);
// "60%", or the present ones of "L 80%", "R 75%" and "Case 40%" joined by " · ".
[[nodiscard]] QString accessoryLevels(const BTAccessoryBattery &accessory);

} // namespace BatteryPanelTexts
} // namespace brevane
