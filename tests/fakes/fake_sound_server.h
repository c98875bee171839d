/*
 * Connects a test to code that uses a sound server: the handlers which that code installs are kept
 * in public fields, and the test's calls run them synchronously. Volume writes are only recorded,
 * so no reading follows one until the test calls report().
 */
#pragma once

#include "platform/audio/sound_server.h"

#include <utility>
#include <vector>

namespace brevane {

// A sound server the test plays: it records writes and capture calls, and
// delivers readings, output changes and samples at once on the calling
// (main) thread when the test says so.
class FakeSoundServer final : public SoundServer
{
public:
    void setVolumeHandler(std::function<void(const OutputVolume &)> handler) override
    {
        volumeHandler = std::move(handler);
    }
    void setVolume(double level) override { writes.push_back(level); }
    void setDefaultOutputChangedHandler(std::function<void()> handler) override
    {
        defaultChangedHandler = std::move(handler);
    }
    void setCaptureHandlers(SamplesHandler samples, std::function<void(bool)> running) override
    {
        samplesHandler = std::move(samples);
        runningHandler = std::move(running);
    }
    void startCapture() override
    {
        // Repeated starts are counted but do not nest: a single stopCapture() ends the capture.
        ++startCalls;
        capturing = true;
    }
    void stopCapture() override
    {
        ++stopCalls;
        capturing = false;
    }

    void report(OutputVolume volume)
    {
        if (volumeHandler)
            volumeHandler(volume);
    }
    void changeDefaultOutput()
    {
        if (defaultChangedHandler)
            defaultChangedHandler();
    }
    void reportRunning(bool running)
    {
        // Only tells the handler; capturing is not changed, so play() still follows the start and
        // stop calls.
        if (runningHandler)
            runningHandler(running);
    }
    void play(const std::vector<float> &interleaved, int channels, int rate = 48000)
    {
        // Samples played before startCapture() or after stopCapture() are dropped, not queued.
        if (samplesHandler && capturing)
            samplesHandler(interleaved, channels, rate);
    }

    std::function<void(const OutputVolume &)> volumeHandler;
    std::function<void()> defaultChangedHandler;
    SamplesHandler samplesHandler;
    std::function<void(bool)> runningHandler;
    std::vector<double> writes;
    int startCalls = 0;
    int stopCalls = 0;
    bool capturing = false;
};

} // namespace brevane
