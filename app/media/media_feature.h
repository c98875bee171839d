#pragma once

#include "app/base/feature.h"

#include <QMetaObject>

#include <memory>
#include <vector>

namespace brevane {

class AppContext;
class AudioLevelsModel;
class BatteryModel;
class LyricsModel;
class NowPlayingModel;
class ShelfModel;
class VolumeModel;

// The media area: now playing, the shelf, the battery, the audio levels, the
// output volume and the lyrics. Most of its sources are hook points until
// they are built; the audio levels and the volume follow the sound server.
class MediaFeature final : public Feature
{
public:
    explicit MediaFeature(AppContext &context);
    ~MediaFeature() override;
    Q_DISABLE_COPY_MOVE(MediaFeature)

    [[nodiscard]] NowPlayingModel &nowPlaying() { return *m_nowPlaying; }
    [[nodiscard]] ShelfModel &shelf() { return *m_shelf; }
    [[nodiscard]] BatteryModel &battery() { return *m_battery; }
    [[nodiscard]] AudioLevelsModel &audioLevels() { return *m_audioLevels; }
    [[nodiscard]] VolumeModel &volume() { return *m_volume; }
    [[nodiscard]] LyricsModel &lyrics() { return *m_lyrics; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

private:
    void followNowPlaying();

    AppContext &m_context;
    std::unique_ptr<NowPlayingModel> m_nowPlaying;
    std::unique_ptr<ShelfModel> m_shelf;
    std::unique_ptr<BatteryModel> m_battery;
    std::unique_ptr<AudioLevelsModel> m_audioLevels;
    std::unique_ptr<VolumeModel> m_volume;
    std::unique_ptr<LyricsModel> m_lyrics;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane
