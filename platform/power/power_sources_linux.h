#pragma once

#include "platform/power/power_sources.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace brevane {

// The batteries on Linux: UPower's display device on the system bus for the
// level (its PropertiesChanged for the changes), the first "BAT*" folder
// under the power-supply class for the details, and BlueZ's object manager
// for the accessories (Device1.Connected with Battery1.Percentage).
// A missing daemon or folder reads as no battery and no accessories.
class PowerSourcesLinux final : public QObject, public PowerSources
{
    Q_OBJECT

public:
    // `powerSupplyRoot` is "/sys/class/power_supply" outside tests.
    PowerSourcesLinux(const QDBusConnection &systemBus, const QString &powerSupplyRoot);
    ~PowerSourcesLinux() override;
    Q_DISABLE_COPY_MOVE(PowerSourcesLinux)

    [[nodiscard]] std::optional<BatteryInfo> readInfo() override;
    [[nodiscard]] std::optional<BatteryDetail> readDetail() override;
    [[nodiscard]] QList<BTAccessoryBattery> readAccessories() override;
    void setPowerChanged(std::function<void()> handler) override;
    void setAccessoriesChanged(std::function<void()> handler) override;

private Q_SLOTS:
    void powerPropertiesChanged();
    void devicePropertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void objectsChanged();

private:
    QDBusConnection m_bus;
    QString m_powerSupplyRoot;
    std::function<void()> m_powerChanged;
    std::function<void()> m_accessoriesChanged;
};

} // namespace brevane
