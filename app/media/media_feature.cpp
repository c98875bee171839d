#include "app/media/media_feature.h"

#include "app/base/app_context.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"
#include "platform/audio/sound_server.h"

#include <QDBusConnection>

#include <chrono>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Throttles and the echo guard measure time on a clock that a change of the
// wall clock cannot move; the capture thread reads it too.
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

MediaFeature::MediaFeature(AppContext &context)
    : m_context(context)
    , m_nowPlaying(std::make_unique<NowPlayingModel>())
    , m_shelf(std::make_unique<ShelfModel>())
    , m_battery(std::make_unique<BatteryModel>())
    , m_audioLevels(std::make_unique<AudioLevelsModel>())
    , m_volume(std::make_unique<VolumeModel>())
    , m_lyrics(std::make_unique<LyricsModel>())
{ }

MediaFeature::~MediaFeature()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

QList<LaunchStep> MediaFeature::launchSteps()
{
    return {
        // Hook point: the shelf failure card comes with the shelf's copying.
        {u"shelfCopyFailedHook"_s},
        {u"startNowPlaying"_s,
            [this] {
                m_nowPlaying->start(QDBusConnection::sessionBus(), m_context.scheduler, monotonicSeconds);
                m_lyrics->start(m_context.defaults, m_context.scheduler);
            }},
        // Hook points: the battery readings, the battery window and the battery
        // cards (alerter hook and the info, detail and temperature
        // subscriptions) are not built yet.
        {u"startBattery"_s},
        {u"observeOpenBattery"_s},
        {u"batteryAlerterHook"_s},
        {u"batterySubscriptions"_s},
        {u"startAudioLevels"_s,
            [this] {
                if (m_context.soundServer)
                    m_audioLevels->start(*m_context.soundServer, m_context.scheduler, monotonicSeconds);
            }},
        {u"nowPlayingToAudioLevels"_s,
            [this] {
                m_connections.push_back(QObject::connect(m_nowPlaying.get(), &NowPlayingModel::infoChanged,
                    m_audioLevels.get(), [this] { followNowPlaying(); }));
                followNowPlaying();
            }},
        {u"startVolume"_s,
            [this] {
                if (m_context.soundServer)
                    m_volume->start(*m_context.soundServer, monotonicSeconds);
            }},
    };
}

QList<LaunchStep> MediaFeature::terminationSteps()
{
    // The sound server outlives the models (the context owns it), but its
    // thread must not call into them while they go.
    return {
        {u"stopAudio"_s,
            [this] {
                m_audioLevels->stop();
                m_volume->stop();
                m_nowPlaying->stop();
            }},
    };
}

void MediaFeature::followNowPlaying()
{
    const std::optional<NowPlayingInfo> &info = m_nowPlaying->info();
    const bool playing = info.has_value() && info->playing;
    if (playing == m_audioLevels->wantsRun())
        return;
    m_audioLevels->setWantsRun(playing);
    m_audioLevels->updateRunning();
}

} // namespace brevane
