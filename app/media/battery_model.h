#pragma once

#include "core/media/battery_detail.h"
#include "core/media/battery_info.h"
#include "core/media/bt_accessory_battery.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

class PowerSources;

// The batteries: the internal one's level and charging state, its detailed
// reading, and the connected Bluetooth accessories. The level follows the
// power source's change reports; the detail is read on demand (at start, by
// the battery window, by the expanded panel, and on each power change while
// the temperature alert wants it); the accessories are read after every
// detail reading and on each connection report. Each value is published only
// when it changed.
//
// One instance, made by the application shell; main thread only.
class BatteryModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one battery model")
    // For QML: null without a reading, otherwise a map with "percent",
    // "charging", "onAC" and "minutesRemaining" (null when unknown).
    Q_PROPERTY(QVariant info READ infoValue NOTIFY infoChanged FINAL)
    // For QML: what the battery window shows of all three values, texts and
    // colour names worked out (see BatteryPanelTexts).
    Q_PROPERTY(QVariantMap panel READ panelValue NOTIFY panelChanged FINAL)

public:
    explicit BatteryModel(QObject *parent = nullptr);
    ~BatteryModel() override;
    Q_DISABLE_COPY_MOVE(BatteryModel)

    // Reads the power source and the detail, then follows the source's
    // reports. Called once; the source outlives the model.
    void start(PowerSources &sources);

    // None while no battery reading is available (as on a machine without one).
    [[nodiscard]] const std::optional<BatteryInfo> &info() const { return m_info; }
    void setInfo(const std::optional<BatteryInfo> &info);
    [[nodiscard]] const std::optional<BatteryDetail> &detail() const { return m_detail; }
    [[nodiscard]] const QList<BTAccessoryBattery> &accessories() const { return m_accessories; }

    // Every power change also reads the detail while this is set (the
    // temperature alert needs fresh temperatures).
    void setWantsContinuousDetail(bool wants) { m_wantsContinuousDetail = wants; }

    // Reads the battery's details again, then the accessories; the expanded
    // panel calls it each time it comes on screen. Does nothing before start().
    Q_INVOKABLE void refreshDetail();
    void refreshAccessories();

    [[nodiscard]] QVariant infoValue() const;
    [[nodiscard]] QVariantMap panelValue() const;

Q_SIGNALS:
    void infoChanged();
    void detailChanged();
    void accessoriesChanged();
    void panelChanged();

private:
    void powerSourceChanged();

    PowerSources *m_sources = nullptr;
    std::optional<BatteryInfo> m_info;
    std::optional<BatteryDetail> m_detail;
    QList<BTAccessoryBattery> m_accessories;
    bool m_wantsContinuousDetail = false;
};

} // namespace brevane
