#pragma once

#include "app/base/feature.h"
#include "core/media/battery_alerter.h"
#include "platform/notifications/notification_center.h"

#include <QMetaObject>

#include <memory>
#include <vector>

namespace brevane {

class AppContext;
class AudioLevelsModel;
class BatteryModel;
class BatteryWindowController;
class CardsFeature;
class EnergyModel;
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
    MediaFeature(AppContext &context, CardsFeature &cards);
    ~MediaFeature() override;
    Q_DISABLE_COPY_MOVE(MediaFeature)

    [[nodiscard]] NowPlayingModel &nowPlaying() { return *m_nowPlaying; }
    [[nodiscard]] ShelfModel &shelf() { return *m_shelf; }
    [[nodiscard]] BatteryModel &battery() { return *m_battery; }
    [[nodiscard]] EnergyModel &energy() { return *m_energy; }
    [[nodiscard]] BatteryAlerter &batteryAlerter() { return m_batteryAlerter; }
    // Made on first use.
    [[nodiscard]] BatteryWindowController &batteryWindow();
    [[nodiscard]] AudioLevelsModel &audioLevels() { return *m_audioLevels; }
    [[nodiscard]] VolumeModel &volume() { return *m_volume; }
    [[nodiscard]] LyricsModel &lyrics() { return *m_lyrics; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

private:
    void followNowPlaying();
    void checkBatteryInfo();
    void checkBatteryDetail();
    void followTemperatureAlert();

    AppContext &m_context;
    CardsFeature &m_cards;
    std::unique_ptr<NowPlayingModel> m_nowPlaying;
    std::unique_ptr<ShelfModel> m_shelf;
    std::unique_ptr<BatteryModel> m_battery;
    std::unique_ptr<EnergyModel> m_energy;
    BatteryAlerter m_batteryAlerter;
    std::unique_ptr<BatteryWindowController> m_batteryWindow;
    std::vector<ObservationToken> m_observations;
    std::unique_ptr<AudioLevelsModel> m_audioLevels;
    std::unique_ptr<VolumeModel> m_volume;
    std::unique_ptr<LyricsModel> m_lyrics;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane
