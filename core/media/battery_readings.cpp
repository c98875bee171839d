/*
 * Converts raw system reports into the battery model's values: the display device into
 * BatteryInfo, a power-supply folder into BatteryDetail, and Bluetooth rows into accessories.
 * Detail values and accessory levels that are malformed or out of range become absent, so a bad
 * attribute blanks only itself and what is derived from it. Accessories take two steps:
 * accessoriesFromDevices builds fresh rows, and mergeAccessories fills those without a level from
 * the published list. Nothing is remembered here, so the caller has to supply that list.
 */
#include "core/media/battery_readings.h"

#include <cmath>

namespace brevane::BatteryReadings {

using namespace Qt::StringLiterals;

namespace {

// UPower's device kinds and states.
constexpr uint kTypeBattery = 2;
constexpr uint kStateCharging = 1;
constexpr uint kStateFullyCharged = 4;

std::optional<qint64> integerAttribute(const QHash<QString, QString> &attributes, const QString &name)
{
    const auto found = attributes.constFind(name);
    if (found == attributes.constEnd())
        return std::nullopt;
    // The flag tells a real 0 from text that is no whole number, such as "12.5" or an empty file.
    bool ok = false;
    const qint64 value = found->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> inRange(std::optional<qint64> value, qint64 low, qint64 high)
{
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// Full over design as a percent, accepted up to 120 and capped at 100.
std::optional<qint64> healthOf(std::optional<qint64> full, std::optional<qint64> design)
{
    if (!full || !design || *design <= 0)
        return std::nullopt;
    const qint64 percent = roundHalfAway(double(*full) / double(*design) * 100.0);
    // A full charge of 4200 against a design of 4000 gives 105, shown as 100; 5200 gives 130 and
    // is rejected.
    if (percent < 1 || percent > 120)
        return std::nullopt;
    return std::min<qint64>(percent, 100);
}

} // namespace

qint64 roundHalfAway(double x)
{
    return qint64(std::round(x));
}

std::optional<BatteryInfo> infoFromDisplayDevice(const QVariantMap &device, std::optional<bool> onBattery)
{
    // A missing key reads as 0 or false, so an empty map yields no battery.
    if (device.value(u"Type"_s).toUInt() != kTypeBattery || !device.value(u"IsPresent"_s).toBool())
        return std::nullopt;
    BatteryInfo info;
    const double percentage = device.value(u"Percentage"_s).toDouble();
    // Finiteness is tested first because converting NaN or infinity to an integer is undefined.
    info.percent = std::isfinite(percentage) ? std::clamp<qint64>(roundHalfAway(percentage), 0, 100) : 0;
    const uint state = device.value(u"State"_s).toUInt();
    const bool charging = state == kStateCharging;
    info.charging = charging || state == kStateFullyCharged;
    const qint64 seconds = device.value(charging ? u"TimeToFull"_s : u"TimeToEmpty"_s).toLongLong();
    // Whole minutes, rounded down: 119 seconds gives 1, and anything under 60 leaves the field
    // absent.
    if (seconds / 60 > 0)
        info.minutesRemaining = seconds / 60;
    // Without the daemon's word, a charging battery is the only sign of the charger.
    info.onAC = onBattery ? !*onBattery : info.charging;
    return info;
}

BatteryDetail detailFromPowerSupply(const QHash<QString, QString> &attributes)
{
    BatteryDetail detail;

    // Charge-based drivers give µAh and µA; energy-based ones µWh and µW,
    // turned into charge through the design voltage (else the present one).
    const std::optional<qint64> microvolts = integerAttribute(attributes, u"voltage_now"_s);
    // Charge attributes win when a driver offers both kinds.
    const bool energyBased =
        !attributes.contains(u"charge_full_design"_s) && attributes.contains(u"energy_full_design"_s);
    const std::optional<qint64> designMicrovolts = integerAttribute(attributes, u"voltage_min_design"_s)
        ? integerAttribute(attributes, u"voltage_min_design"_s)
        : microvolts;
    const auto charge = [&](const QString &stem) -> std::optional<qint64> {
        if (!energyBased)
            return integerAttribute(attributes, u"charge_"_s + stem);
        const std::optional<qint64> energy = integerAttribute(attributes, u"energy_"_s + stem);
        if (!energy || !designMicrovolts || *designMicrovolts <= 0)
            return std::nullopt;
        // µWh over µV is ampere-hours, and 1e6 makes it µAh: 57,000,000 µWh at 11,400,000 µV is 5,
        // so 5,000,000 µAh.
        return roundHalfAway(double(*energy) / double(*designMicrovolts) * 1e6);
    };
    const auto milli = [](std::optional<qint64> micro) -> std::optional<qint64> {
        return micro ? std::optional<qint64>(*micro / 1000) : std::nullopt;
    };

    const std::optional<qint64> designCharge = charge(u"full_design"_s);
    const std::optional<qint64> fullCharge = charge(u"full"_s);
    // Taken from the micro-unit values, before the division to milli-units drops digits. For
    // energy-based drivers both sides use the same voltage, so it cancels out.
    detail.healthPercent = healthOf(fullCharge, designCharge);
    detail.cycleCount = inRange(integerAttribute(attributes, u"cycle_count"_s), 0, 10000);

    // The kernel gives tenths of a degree.
    if (const std::optional<qint64> tenths = integerAttribute(attributes, u"temp"_s)) {
        const double celsius = double(*tenths) / 10.0;
        if (celsius >= -20.0 && celsius <= 80.0)
            detail.temperatureC = celsius;
    }

    const QString status = attributes.value(u"status"_s);
    // Without a status the field stays absent, which is not the same as "not full".
    if (!status.isEmpty())
        detail.fullyCharged = status == u"Full"_s;

    // Voltage gates the whole block: outside 1 to 30 V, volts, milliamps and watts all stay
    // absent.
    const std::optional<qint64> millivolts = inRange(milli(microvolts), 1000, 30000);
    if (millivolts) {
        detail.volts = double(*millivolts) / 1000.0;
        std::optional<qint64> milliamps;
        if (energyBased) {
            const std::optional<qint64> microwatts = integerAttribute(attributes, u"power_now"_s);
            // `microvolts` is known to hold a value here, since `millivolts` came from it.
            // 22,800,000 µW at 11,400,000 µV gives 2000 mA.
            if (microwatts && *microvolts > 0)
                milliamps = roundHalfAway(double(*microwatts) / double(*microvolts) * 1000.0);
        } else {
            milliamps = milli(integerAttribute(attributes, u"current_now"_s));
        }
        // Drivers disagree on the sign; the status says which way it flows.
        if (milliamps && status == u"Discharging"_s)
            milliamps = -std::abs(*milliamps);
        else if (milliamps && status == u"Charging"_s)
            milliamps = std::abs(*milliamps);
        // Under any other status the sign stays as the driver gave it.
        detail.milliamps = milliamps;
        if (milliamps) {
            // mV times mA is µW, hence 1e6: 11400 mV and 2000 mA make 22.8 W. Above 150 W only the
            // watts are left out; the current stays.
            const double watts = std::abs(double(*millivolts) * double(*milliamps) / 1e6);
            if (std::isfinite(watts) && watts <= 150.0)
                detail.watts = watts;
        }
    }

    // The design capacity is the upper bound for the next two fields, so without it neither can be
    // checked and both stay absent.
    detail.designmAh = inRange(milli(designCharge), 100, 30000);
    if (detail.designmAh) {
        detail.remainingmAh = inRange(milli(charge(u"now"_s)), 0, *detail.designmAh);
        detail.fullChargemAh = inRange(milli(fullCharge), 0, *detail.designmAh);
    }
    return detail;
}

QList<BTAccessoryBattery> accessoriesFromDevices(const QList<DeviceReading> &devices)
{
    QList<BTAccessoryBattery> rows;
    for (const DeviceReading &device : devices) {
        if (!device.connected)
            continue;
        BTAccessoryBattery row;
        // mergeAccessories matches rows by this id, so the order of fallbacks must stay the same
        // from one reading to the next.
        row.id = device.address.value_or(device.name.value_or(u"unknown"_s));
        row.name = device.name.value_or(u"Bluetooth device"_s);
        // A level of 0 or none leaves the row in the list without a level, ready for
        // mergeAccessories to replace.
        row.single = inRange(device.percentage, 1, 100);
        rows.append(row);
    }
    return rows;
}

QList<BTAccessoryBattery> mergeAccessories(
    const QList<BTAccessoryBattery> &fresh, const QList<BTAccessoryBattery> &published)
{
    // `fresh` decides which accessories appear and in what order; one found only in `published` is
    // gone.
    QList<BTAccessoryBattery> merged;
    for (const BTAccessoryBattery &row : fresh) {
        if (row.hasLevel()) {
            merged.append(row);
            continue;
        }
        // The first published row of an id wins.
        for (const BTAccessoryBattery &known : published) {
            if (known.id == row.id) {
                // The whole published row is taken, its name included, not just the levels.
                merged.append(known);
                break;
            }
        }
    }
    return merged;
}

} // namespace brevane::BatteryReadings
