/*
 * Captures the default output and reduces it to band levels for the equalizer. start() installs
 * the server's handlers; after that updateRunning() compares the two wanted flags with
 * m_captureWanted and starts or stops the capture. Samples arrive on the capture thread, are cut
 * into windowed frames and analysed there, and cross to the main thread as a copied list. An
 * output change goes through a delayed rebuild that checks again whether a capture is still
 * wanted.
 */
#include "app/media/audio_levels_model.h"

#include "core/media/audio_spectrum.h"
#include "platform/audio/power_spectrum.h"
#include "platform/audio/sound_server.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"

#include <array>
#include <limits>
#include <vector>

namespace brevane {

namespace {

constexpr size_t kFrameSize = AudioSpectrum::kFrameSize;

} // namespace

// The capture thread's state. The followers are never reset: a new capture
// continues from their last values.
struct AudioLevelsModel::Analysis
{
    PowerSpectrum spectrum;
    const std::vector<float> window = AudioSpectrum::hannWindow();
    std::vector<float> samples;
    std::array<float, kFrameSize> frame {};
    std::array<float, kFrameSize / 2> magnitudes {};
    AudioSpectrum::Followers followers;
    std::function<double()> clock;
    // Minus infinity lets the first frame through the throttle whatever the clock reads, even 0.0.
    double lastPublish = -std::numeric_limits<double>::infinity();
};

AudioLevelsModel::AudioLevelsModel(QObject *parent)
    : QObject(parent)
{ }

AudioLevelsModel::~AudioLevelsModel()
{
    stop();
    // Publications already queued on the main thread share this flag and check it before they
    // touch the model, so one that runs after destruction does nothing.
    m_alive->store(false);
}

void AudioLevelsModel::start(
    SoundServer &server, Scheduler &scheduler, std::function<double()> monotonicSeconds)
{
    stop();
    m_server = &server;
    m_scheduler = &scheduler;
    if (!m_analysis)
        m_analysis = std::make_unique<Analysis>();
    m_analysis->clock = std::move(monotonicSeconds);
    // Less than one frame is ever left over, so a delivery adding up to 1025 samples to a
    // remainder of 1023 fits without allocating on the capture thread.
    m_analysis->samples.reserve(2 * kFrameSize);

    // Runs on the capture thread: frames of the first channel, without
    // overlap; what is left (under one frame) waits for the next delivery.
    auto samples = [this, analysis = m_analysis.get(), alive = m_alive](
                       std::span<const float> interleaved, int channels, int) {
        AudioSpectrum::appendFirstChannel(analysis->samples, interleaved, channels);
        size_t used = 0;
        // With 2500 samples buffered, used goes to 1024, then 2048, and the loop ends with 452
        // left. The subtraction cannot wrap, because used grows only by samples known to be there.
        while (analysis->samples.size() - used >= kFrameSize) {
            for (size_t i = 0; i < kFrameSize; ++i)
                analysis->frame[i] = analysis->samples[used + i] * analysis->window[i];
            used += kFrameSize;
            analysis->spectrum.compute(analysis->frame, analysis->magnitudes);
            const auto levels =
                AudioSpectrum::advance(analysis->followers, AudioSpectrum::bandValues(analysis->magnitudes));
            m_framesAnalysed.fetch_add(1);
            // Frames between publications still move the followers.
            const double now = analysis->clock ? analysis->clock() : 0.0;
            // After a publication at 10.000 s, a frame at 10.021 s is held back and one at 10.043
            // s goes out.
            if (now - analysis->lastPublish > kPublishInterval) {
                analysis->lastPublish = now;
                MainQueue::async([this, alive, published = QList<double>(levels.begin(), levels.end())] {
                    if (alive->load())
                        setLevels(published);
                });
            }
        }
        // Erasing once after the loop moves the remainder to the front a single time, however many
        // frames were used.
        analysis->samples.erase(
            analysis->samples.begin(), analysis->samples.begin() + static_cast<ptrdiff_t>(used));
    };
    m_server->setCaptureHandlers(samples, [this](bool running) {
        // A start reported after the capture was let go is stale.
        setActive(running && m_captureWanted);
    });
    m_server->setDefaultOutputChangedHandler([this] { onDefaultOutputChanged(); });
    // The properties may have been set before there was a server, when updateRunning() returned
    // early; their state takes effect here, with the handlers already in place.
    updateRunning();
}

void AudioLevelsModel::stop()
{
    m_rebuild.reset();
    if (!m_server)
        return;
    // Cleared before the capture stops, so that a start reported in the meantime cannot set active
    // again.
    m_captureWanted = false;
    setActive(false);
    m_server->stopCapture();
    m_server->setCaptureHandlers(nullptr, nullptr);
    m_server->setDefaultOutputChangedHandler(nullptr);
    m_server = nullptr;
    m_scheduler = nullptr;
}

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
    if (m_wantsRun != value) {
        m_wantsRun = value;
        Q_EMIT wantsRunChanged();
    }
    // Runs even when the value is unchanged: setting true again reaches startCapture(), which
    // gives a failed capture another try.
    updateRunning();
}

void AudioLevelsModel::setEqVisible(bool value)
{
    if (m_eqVisible != value) {
        m_eqVisible = value;
        Q_EMIT eqVisibleChanged();
    }
    updateRunning();
}

void AudioLevelsModel::updateRunning()
{
    if (!m_server)
        return;
    if (m_wantsRun && m_eqVisible) {
        // The server keeps a capture that runs or is being made, and makes a
        // failed one afresh.
        m_captureWanted = true;
        m_server->startCapture();
    } else if (m_captureWanted) {
        m_captureWanted = false;
        m_rebuild.reset();
        // The views hear that the levels are stale before anything stops.
        setActive(false);
        m_server->stopCapture();
    }
}

void AudioLevelsModel::onDefaultOutputChanged()
{
    if (!m_scheduler)
        return;
    // Each change replaces the pending rebuild, so changes at 0.0, 0.3 and 0.5 s lead to one
    // rebuild at about 1.1 s.
    m_rebuild = m_scheduler->schedule(kRebuildDelay, [this] { rebuild(); });
}

void AudioLevelsModel::rebuild()
{
    // The capture may have been let go during the delay.
    if (!m_server || !m_captureWanted)
        return;
    qCInfo(lcMedia, "Brevane audio levels: default output device changed; rebuilding capture");
    // m_captureWanted stays true here, so the new capture's start report turns active on again.
    setActive(false);
    m_server->stopCapture();
    m_server->startCapture();
}

} // namespace brevane
