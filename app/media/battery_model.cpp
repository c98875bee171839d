#include "app/media/battery_model.h"

#include <QVariantMap>

namespace brevane {

BatteryModel::BatteryModel(QObject *parent)
    : QObject(parent)
{ }

BatteryModel::~BatteryModel() = default;

void BatteryModel::setInfo(const std::optional<BatteryInfo> &info)
{
    if (m_info == info)
        return;
    m_info = info;
    Q_EMIT infoChanged();
}

void BatteryModel::refreshDetail() { }

QVariant BatteryModel::infoValue() const
{
    if (!m_info)
        return {};
    return QVariantMap {
        {QStringLiteral("percent"), m_info->percent},
        {QStringLiteral("charging"), m_info->charging},
    };
}

} // namespace brevane
