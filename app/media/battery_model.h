#pragma once

#include "core/media/battery_info.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

// The batteries: the internal one's level and charging state, and its details.
// This much is what the notch surface reads of it and asks of it. Reading the
// power sources comes with the battery work itself; until then the reading is
// set from outside.
//
// One instance, made by the application shell; main thread only.
class BatteryModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one battery model")
    // For QML: null without a reading, otherwise a map with "percent" and "charging".
    Q_PROPERTY(QVariant info READ infoValue NOTIFY infoChanged FINAL)

public:
    explicit BatteryModel(QObject *parent = nullptr);
    ~BatteryModel() override;
    Q_DISABLE_COPY_MOVE(BatteryModel)

    // None while no battery reading is available (as on a machine without one).
    [[nodiscard]] const std::optional<BatteryInfo> &info() const { return m_info; }
    void setInfo(const std::optional<BatteryInfo> &info);

    // Reads the battery's details again; the expanded panel calls it each time
    // it comes on screen. Does nothing until the batteries are read.
    Q_INVOKABLE void refreshDetail();

    [[nodiscard]] QVariant infoValue() const;

Q_SIGNALS:
    void infoChanged();

private:
    std::optional<BatteryInfo> m_info;
};

} // namespace brevane
