#pragma once

#include "core/media/battery_detail.h"
#include "core/media/battery_info.h"
#include "core/media/bt_accessory_battery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace brevane {

// From what the system reports to the battery model's values. Pure; the
// platform layer reads the bus and the files.
namespace BatteryReadings {

// The power daemon's display device ("Type", "IsPresent", "Percentage",
// "State", "TimeToEmpty", "TimeToFull") and the daemon's "OnBattery"; none
// when the display device is not a present battery.
[[nodiscard]] std::optional<BatteryInfo> infoFromDisplayDevice(
    const QVariantMap &device, std::optional<bool> onBattery);

// One power-supply folder's attribute files by name, each already trimmed
// ("status", "cycle_count", "temp", "voltage_now", "current_now",
// "power_now", "charge_*" or "energy_*", "voltage_min_design"). Drivers give
// micro-units; both the charge-based and the energy-based kind are read.
[[nodiscard]] BatteryDetail detailFromPowerSupply(const QHash<QString, QString> &attributes);

// One Bluetooth device row: its address, name, whether it is connected and
// its battery percentage (each absent when the device does not say).
struct DeviceReading
{
    std::optional<QString> address = std::nullopt;
    std::optional<QString> name = std::nullopt;
    bool connected = false;
    std::optional<qint64> percentage = std::nullopt;
};

// The connected devices, in the order given, as accessory rows.
[[nodiscard]] QList<BTAccessoryBattery> accessoriesFromDevices(const QList<DeviceReading> &devices);

// A fresh list merged with the published one: a row without any level keeps
// its last known row by id, or is dropped when it never had one.
[[nodiscard]] QList<BTAccessoryBattery> mergeAccessories(
    const QList<BTAccessoryBattery> &fresh, const QList<BTAccessoryBattery> &published);

// x rounded to the nearest integer, halves away from zero.
[[nodiscard]] qint64 roundHalfAway(double x);

} // namespace BatteryReadings
} // namespace brevane
