#include "app/media/volume_model.h"

#include <algorithm>

namespace brevane {

VolumeModel::VolumeModel(QObject *parent)
    : QObject(parent)
{ }

VolumeModel::~VolumeModel() = default;

void VolumeModel::setHasVolumeControl(bool value)
{
    if (m_hasVolumeControl == value)
        return;
    m_hasVolumeControl = value;
    Q_EMIT hasVolumeControlChanged();
}

void VolumeModel::set(double volume, bool)
{
    const double level = std::min(std::max(volume, 0.0), 1.0);
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

} // namespace brevane
