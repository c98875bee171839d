/*
 * Builds the media models and connects them to the system services, the cards and each other. The
 * constructor starts only the shelf; the rest waits for the closures from launchSteps(), which are
 * meant to run in list order: the alerter gets its hooks before the subscriptions make their first
 * checks. After that, model signals drive the private check and follow methods, which read the
 * current settings on each call. The power sources, the sound server and the file manager may be
 * absent, and what needs them is then left unstarted or unset. terminationSteps() stops the models
 * while they all still exist.
 */
#include "app/media/media_feature.h"

#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/battery_window_controller.h"
#include "app/media/energy_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"
#include "platform/audio/sound_server.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/file_manager.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/paths/paths.h"
#include "platform/power/power_sources.h"

#include <QDBusConnection>

#include <chrono>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Throttles and the echo guard measure time on a clock that a change of the
// wall clock cannot move; the capture thread reads it too.
double monotonicSeconds()
{
    // Seconds with a fraction, counted from an arbitrary start: only the difference between two
    // readings means anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The context and the cards are kept as references and used by the launch steps and signal
// handlers, so both must outlive this object.
MediaFeature::MediaFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_nowPlaying(std::make_unique<NowPlayingModel>())
    , m_shelf(std::make_unique<ShelfModel>())
    , m_battery(std::make_unique<BatteryModel>())
    , m_energy(std::make_unique<EnergyModel>(
          context.scheduler, context.makeQueue(u"com.brevane.energy"_s), u"/proc"_s, monotonicSeconds))
    , m_audioLevels(std::make_unique<AudioLevelsModel>())
    , m_volume(std::make_unique<VolumeModel>())
    , m_lyrics(std::make_unique<LyricsModel>())
{
    m_shelf->start(context.scheduler, context.makeQueue(u"com.brevane.shelf.copy"_s),
        Paths::applicationSupport() + u"/Shelf"_s, context.fileEvents.get());
    // Without a file manager the hook stays unset. The lambda refers to the manager itself, which
    // therefore has to outlive the shelf's use of it.
    if (context.fileManager) {
        m_shelf->onShowInFileManager = [&fileManager = *context.fileManager](
                                           const QUrl &file) { fileManager.showItems({file}); };
    }
}

MediaFeature::~MediaFeature()
{
    // The handlers capture this, and the settings model belongs to the cards feature and can go on
    // signalling. The connections are cut before the members the handlers use are destroyed.
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

QList<LaunchStep> MediaFeature::launchSteps()
{
    return {
        {u"shelfCopyFailedHook"_s,
            [this] {
                // The reason follows the fixed text as it is, so it should be a sentence of its
                // own: "a.txt couldn't be copied. " and then the reason.
                m_shelf->onCopyFailed = [this](const QString &names, const QString &reason) {
                    ActivityItem card;
                    card.title = u"That file didn't reach the shelf"_s;
                    card.message = names + u" couldn't be copied. "_s + reason;
                    card.symbol = u"exclamationmark.triangle.fill"_s;
                    card.duration = 6;
                    m_cards.model().post(card);
                };
            }},
        {u"startNowPlaying"_s,
            [this] {
                m_nowPlaying->start(QDBusConnection::sessionBus(), m_context.scheduler, monotonicSeconds);
                m_lyrics->start(m_context.defaults, m_context.scheduler);
            }},
        {u"startBattery"_s,
            [this] {
                // Without power sources the model stays unstarted; the later steps still connect
                // to it and run their checks on what it holds.
                if (m_context.powerSources)
                    m_battery->start(*m_context.powerSources);
            }},
        {u"observeOpenBattery"_s,
            [this] {
                // The window is made when the first such notification arrives, not at launch. The
                // token is kept with the feature, as is the one for the sample cards.
                m_observations.push_back(m_context.notifications.observe(u"BrevaneOpenBattery"_s,
                    m_battery.get(), [this](const QVariantMap &) { batteryWindow().show(); }));
            }},
        {u"batteryAlerterHook"_s,
            [this] {
                // These hooks are the alerter's way out: cards go to the card model, and the mark
                // that the health notice was shown is kept in the user defaults. They are set
                // before batterySubscriptions, whose first checks may already use them.
                m_batteryAlerter.post = [this](const ActivityItem &card) { m_cards.model().post(card); };
                m_batteryAlerter.healthNoticeShown = [this] {
                    return m_context.defaults.boolValue(u"healthNoticeShown"_s);
                };
                m_batteryAlerter.markHealthNoticeShown = [this] {
                    m_context.defaults.setValue(u"healthNoticeShown"_s, true);
                };
                // Preferences' sample cards, whatever the alert settings.
                m_observations.push_back(m_context.notifications.observe(
                    u"BrevanePreviewBatteryCard"_s, m_battery.get(), [this](const QVariantMap &userInfo) {
                        // The type is tested because toString() would also turn a number into
                        // text; a missing or non-string kind shows the "warn" sample.
                        const QVariant kind = userInfo.value(u"kind"_s);
                        m_cards.model().post(BatteryAlerter::previewItem(
                            kind.metaType().id() == QMetaType::QString ? kind.toString() : u"warn"_s));
                    }));
            }},
        {u"batterySubscriptions"_s,
            [this] {
                SettingsModel &settings = m_cards.settings();
                m_connections.push_back(QObject::connect(m_battery.get(), &BatteryModel::infoChanged,
                    m_battery.get(), [this] { checkBatteryInfo(); }));
                m_connections.push_back(QObject::connect(m_battery.get(), &BatteryModel::detailChanged,
                    m_battery.get(), [this] { checkBatteryDetail(); }));
                m_connections.push_back(QObject::connect(&settings, &SettingsModel::batteryTempAlertChanged,
                    m_battery.get(), [this] { followTemperatureAlert(); }));
                // The readings taken at start came before anyone listened.
                checkBatteryInfo();
                checkBatteryDetail();
                followTemperatureAlert();
            }},
        {u"startAudioLevels"_s,
            [this] {
                if (m_context.soundServer)
                    m_audioLevels->start(*m_context.soundServer, m_context.scheduler, monotonicSeconds);
            }},
        {u"nowPlayingToAudioLevels"_s,
            [this] {
                // Connected first and then called once by hand: a track that was already playing
                // before this step would otherwise go unnoticed until the next change.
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
                // The now-playing model has no part in the sound server, but its stop() drops the
                // bus signals and waits for the artwork queue. It publishes nothing on the way, so
                // the audio levels just stopped are not asked to run again.
                m_audioLevels->stop();
                m_volume->stop();
                m_nowPlaying->stop();
            }},
    };
}

// The window is handed the battery and energy models by reference; its member is declared after
// theirs, so it is destroyed before them.
BatteryWindowController &MediaFeature::batteryWindow()
{
    if (!m_batteryWindow)
        m_batteryWindow = std::make_unique<BatteryWindowController>(m_context, *m_battery, *m_energy);
    return *m_batteryWindow;
}

void MediaFeature::checkBatteryInfo()
{
    const SettingsModel &settings = m_cards.settings();
    // With alerts off the alerter is not called at all, so it sees none of the readings taken
    // meanwhile.
    if (!settings.batteryAlerts())
        return;
    m_batteryAlerter.check(m_battery->info(), settings.batteryWarnLevel(), settings.batteryCriticalLevel(),
        settings.batteryFullAlert(), settings.mode() == TriageMode::silent);
}

void MediaFeature::checkBatteryDetail()
{
    const SettingsModel &settings = m_cards.settings();
    if (!settings.batteryAlerts())
        return;
    // Silent mode does not skip the checks: the alerter still gets the reading, together with the
    // word that cards are held.
    const bool held = settings.mode() == TriageMode::silent;
    m_batteryAlerter.checkHealth(m_battery->detail(), held);
    m_batteryAlerter.checkTemperature(m_battery->detail(), settings.batteryTempAlert(), held);
}

// A setting of 0 or less means no temperature alert. When one is wanted, a reading is asked for at
// once, so the new limit does not wait for the next regular one.
void MediaFeature::followTemperatureAlert()
{
    const bool wants = m_cards.settings().batteryTempAlert() > 0;
    m_battery->setWantsContinuousDetail(wants);
    if (wants)
        m_battery->refreshDetail();
}

void MediaFeature::followNowPlaying()
{
    const std::optional<NowPlayingInfo> &info = m_nowPlaying->info();
    const bool playing = info.has_value() && info->playing;
    // infoChanged also comes for a new title or artist; only a change between playing and not
    // playing goes further.
    if (playing == m_audioLevels->wantsRun())
        return;
    m_audioLevels->setWantsRun(playing);
    m_audioLevels->updateRunning();
}

} // namespace brevane
