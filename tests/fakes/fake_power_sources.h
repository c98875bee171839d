#pragma once

#include "platform/power/power_sources.h"

namespace brevane {

// Power sources whose readings a test sets; it reports changes by calling
// the installed handlers itself, and counts the detail readings.
class FakePowerSources final : public PowerSources
{
public:
    std::optional<BatteryInfo> readInfo() override { return info; }
    std::optional<BatteryDetail> readDetail() override
    {
        ++detailReads;
        return detail;
    }
    QList<BTAccessoryBattery> readAccessories() override { return accessories; }
    void setPowerChanged(std::function<void()> handler) override { powerChanged = std::move(handler); }
    void setAccessoriesChanged(std::function<void()> handler) override
    {
        accessoriesChanged = std::move(handler);
    }

    std::optional<BatteryInfo> info;
    std::optional<BatteryDetail> detail;
    QList<BTAccessoryBattery> accessories;
    int detailReads = 0;
    std::function<void()> powerChanged;
    std::function<void()> accessoriesChanged;
};

} // namespace brevane
