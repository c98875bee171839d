/*
 * Volume levels come from two sides, server readings through onReading() and requests through
 * set(), and both end in setLevel(), which signals only a real change. The two share m_lastSet:
 * set() stamps it once a request passes the throttle, and onReading() takes a level only when that
 * stamp is old enough.
 */
#include "app/media/volume_model.h"

#include "platform/audio/sound_server.h"
#include "platform/logging/logging.h"

#include <algorithm>
#include <cmath>

namespace brevane {

namespace {

// At or below this the speaker shows as silent.
constexpr double kSilentLevel = 0.001;

} // namespace

VolumeModel::VolumeModel(QObject *parent)
    : QObject(parent)
{ }

VolumeModel::~VolumeModel()
{
    // The server's handler captures this object, so it must be unhooked before the object goes.
    stop();
}

void VolumeModel::start(SoundServer &server, std::function<double()> monotonicSeconds)
{
    stop();
    m_clock = std::move(monotonicSeconds);
    m_server = &server;
    m_server->setVolumeHandler([this](const OutputVolume &volume) { onReading(volume); });
}

void VolumeModel::stop()
{
    if (!m_server)
        return;
    m_server->setVolumeHandler(nullptr);
    m_server = nullptr;
}

QString VolumeModel::symbol() const
{
    return m_level <= kSilentLevel ? QStringLiteral("speaker.slash.fill")
                                   : QStringLiteral("speaker.wave.2.fill");
}

void VolumeModel::setHasVolumeControl(bool value)
{
    if (m_hasVolumeControl == value)
        return;
    m_hasVolumeControl = value;
    Q_EMIT hasVolumeControlChanged();
}

void VolumeModel::setLevel(double level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

double VolumeModel::now() const
{
    return m_clock ? m_clock() : 0.0;
}

void VolumeModel::onReading(const OutputVolume &volume)
{
    if (!volume.hasControl) {
        if (m_hasVolumeControl)
            qCInfo(lcMedia,
                "Brevane volume: this output has no volume control; waiting until the output changes");
        setHasVolumeControl(false);
        return;
    }
    if (!m_hasVolumeControl)
        qCInfo(lcMedia, "Brevane volume: following the output's volume");
    setHasVolumeControl(true);
    // The stamp starts at minus infinity, so the first reading passes. After a write at 10.0 s, a
    // reading at 10.4 s is dropped and one at 11.5 s is taken.
    if (now() - m_lastSet > kEchoGuard)
        setLevel(std::clamp(volume.level, 0.0, 1.0));
}

void VolumeModel::set(double volume, bool throttled)
{
    // A request that is not a number would otherwise become full volume.
    if (!std::isfinite(volume))
        return;
    setLevel(std::clamp(volume, 0.0, 1.0));
    const double current = now();
    // The level is already published here; a skipped value is not queued. The stamp stays put, so
    // steady dragging still writes at intervals.
    if (throttled && current - m_lastSet < kWriteInterval)
        return;
    m_lastSet = current;
    if (m_server && m_hasVolumeControl)
        m_server->setVolume(m_level);
}

} // namespace brevane
