#pragma once

#include "core/cards/activity_item.h"
#include "core/media/battery_detail.h"
#include "core/media/battery_info.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace brevane {

// Turns battery readings into cards: low, critical, fully charged, worn and
// hot. Each fires once per discharge or charge cycle and is re-armed when the
// battery starts charging, leaves the charger or cools down; the health notice
// fires once ever, remembered through `healthNoticeShown`. The caller passes
// each reading in. Main thread only.
class BatteryAlerter
{
public:
    // Where cards go; does nothing until set.
    std::function<void(const ActivityItem &)> post = [](const ActivityItem &) {};
    // The remembered health notice (the "healthNoticeShown" user default).
    std::function<bool()> healthNoticeShown = [] { return false; };
    std::function<void()> markHealthNoticeShown = [] {};

    // `held` makes the card low priority (the triage mode is silent).
    void check(const std::optional<BatteryInfo> &info, qint64 warnLevel, qint64 criticalLevel, bool fullAlert,
        bool held);
    void checkHealth(const std::optional<BatteryDetail> &detail, bool held);
    // A threshold below 1 is off.
    void checkTemperature(const std::optional<BatteryDetail> &detail, qint64 threshold, bool held);

    // The sample card Preferences shows for "critical", "full", "health",
    // "hot", and the low card for any other kind.
    [[nodiscard]] static ActivityItem previewItem(const QString &kind);

    // "12m", "1h 14m", "2h 0m".
    [[nodiscard]] static QString duration(qint64 minutes);

private:
    bool m_firedWarn = false;
    bool m_firedCritical = false;
    bool m_firedFull = false;
    bool m_firedTemp = false;
    std::optional<bool> m_lastCharging;
    std::optional<bool> m_lastOnAC;
};

} // namespace brevane
