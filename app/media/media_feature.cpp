#include "app/media/media_feature.h"

#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"

namespace brevane {

using namespace Qt::StringLiterals;

MediaFeature::MediaFeature()
    : m_nowPlaying(std::make_unique<NowPlayingModel>())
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
        // Hook point: the now-playing stream is not built yet.
        {u"startNowPlaying"_s},
        // Hook points: the battery readings, the battery window and the battery
        // cards (alerter hook and the info, detail and temperature
        // subscriptions) are not built yet.
        {u"startBattery"_s},
        {u"observeOpenBattery"_s},
        {u"batteryAlerterHook"_s},
        {u"batterySubscriptions"_s},
        // Hook point: the audio analysis is not built yet.
        {u"startAudioLevels"_s},
        {u"nowPlayingToAudioLevels"_s,
            [this] {
                m_connections.push_back(QObject::connect(m_nowPlaying.get(), &NowPlayingModel::infoChanged,
                    m_audioLevels.get(), [this] { followNowPlaying(); }));
            }},
        // Hook point: following the output volume is not built yet.
        {u"startVolume"_s},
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
