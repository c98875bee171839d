/*
 * Turns the latest readings into the words, colour names and symbols of the battery window. Each
 * function tests its cases in order and the first match wins, so the order of the checks is part
 * of the rule. Absent readings get a fallback, and nothing is kept between calls.
 */
#include "core/media/battery_panel_texts.h"

#include "core/media/battery_alerter.h"

#include <QStringList>

namespace brevane::BatteryPanelTexts {

using namespace Qt::StringLiterals;

QString levelColour(const std::optional<BatteryInfo> &info)
{
    if (!info)
        return u"secondary"_s;
    if (info->charging)
        return u"green"_s;
    // Charging was ruled out above, so 5% on the charger is green. The limits are inclusive: 10 is
    // red, 11 to 20 orange.
    if (info->percent <= 10)
        return u"red"_s;
    if (info->percent <= 20)
        return u"orange"_s;
    return u"green"_s;
}

QString stateSymbol(const std::optional<BatteryInfo> &info, const std::optional<BatteryDetail> &detail)
{
    if (info && info->charging)
        return u"bolt.fill"_s;
    // An unknown or zero current also shows the plug; only a negative one, meaning discharge,
    // shows the battery.
    if (!detail || !detail->milliamps || *detail->milliamps >= 0)
        return u"powerplug.fill"_s;
    return u"battery.50"_s;
}

QString stateText(const std::optional<BatteryInfo> &info, const std::optional<BatteryDetail> &detail)
{
    // Must come before the charging test, because `charging` is also true for a battery that
    // reports itself full.
    if (detail && detail->fullyCharged.value_or(false))
        return u"Fully Charged"_s;
    if (info && info->charging)
        return u"Charging"_s;
    if (detail && detail->milliamps == 0)
        return u"Not Charging"_s;
    return u"On Battery"_s;
}

QString remainingCaption(const std::optional<BatteryInfo> &info)
{
    return info && info->charging ? u"Until Full"_s : u"Remaining"_s;
}

QString remainingValue(const std::optional<BatteryInfo> &info)
{
    if (info && info->minutesRemaining && *info->minutesRemaining >= 1)
        return BatteryAlerter::duration(*info->minutesRemaining);
    return u"Calculating…"_s;
}

QString temperatureColour(std::optional<double> celsius)
{
    if (!celsius)
        return u"secondary"_s;
    if (*celsius >= 45.0)
        return u"red"_s;
    if (*celsius >= 35.0)
        return u"orange"_s;
    return u"green"_s;
}

QString temperatureWord(std::optional<double> celsius)
{
    if (!celsius)
        return {};
    // The same limits as in temperatureColour; change both together, or word and colour disagree.
    if (*celsius >= 45.0)
        return u"Hot"_s;
    if (*celsius >= 35.0)
        return u"Warm"_s;
    return u"Normal"_s;
}

QString healthColour(std::optional<qint64> healthPercent)
{
    // An unknown health is green, and 80 is the limit below which BatteryAlerter posts its health
    // card.
    return !healthPercent || *healthPercent >= 80 ? u"green"_s : u"orange"_s;
}

QString accessoryLevels(const BTAccessoryBattery &accessory)
{
    // A single level hides the separate ones. No level at all gives an empty string.
    if (accessory.single)
        return u"%1%"_s.arg(*accessory.single);
    QStringList parts;
    if (accessory.left)
        parts.append(u"L %1%"_s.arg(*accessory.left));
    if (accessory.right)
        parts.append(u"R %1%"_s.arg(*accessory.right));
    if (accessory.caseLevel)
        parts.append(u"Case %1%"_s.arg(*accessory.caseLevel));
    return parts.join(u" · "_s);
}

} // namespace brevane::BatteryPanelTexts
