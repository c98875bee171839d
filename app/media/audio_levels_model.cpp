#include "app/media/audio_levels_model.h"

namespace brevane {

AudioLevelsModel::AudioLevelsModel(QObject *parent)
    : QObject(parent)
{ }

AudioLevelsModel::~AudioLevelsModel() = default;

void AudioLevelsModel::setLevels(const QList<double> &levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    Q_EMIT levelsChanged();
}

void AudioLevelsModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void AudioLevelsModel::setWantsRun(bool value)
{
    if (m_wantsRun == value)
        return;
    m_wantsRun = value;
    Q_EMIT wantsRunChanged();
}

void AudioLevelsModel::setEqVisible(bool value)
{
    if (m_eqVisible == value)
        return;
    m_eqVisible = value;
    Q_EMIT eqVisibleChanged();
}

void AudioLevelsModel::updateRunning() { }

} // namespace brevane
