#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <span>

namespace brevane {

// The output volume as the sound server reports it for the default output.
struct OutputVolume
{
    // False with no server, no default output, or an output that takes no
    // volume (a passthrough sink); `level` means nothing then.
    bool hasControl = false;
    // The loudest channel over the normal volume, within 0...1.
    double level = 0.0;
    friend bool operator==(const OutputVolume &, const OutputVolume &) = default;
};

// The desktop's sound server, as the volume and equalizer models need it: the
// volume of the default output, followed across changes of that output and
// restarts of the server, and a capture of what the default output plays.
//
// Made once at launch and shared by both models. Every call is made on the
// main thread; the handlers are called where each says.
class SoundServer
{
public:
    // Interleaved 32-bit float samples of `channels` channels at `rate` Hz.
    using SamplesHandler = std::function<void(std::span<const float> interleaved, int channels, int rate)>;

    virtual ~SoundServer();

    // Called on the main thread with every reading of the default output's
    // volume: when it changes, when the default output changes (also to or
    // from none) and when the server comes or goes. Setting it delivers the
    // current reading soon after.
    virtual void setVolumeHandler(std::function<void(const OutputVolume &)> handler) = 0;

    // Writes the default output's volume: its loudest channel becomes
    // `level` (0...1) and the balance between channels is kept. Does nothing
    // without an output that takes a volume.
    virtual void setVolume(double level) = 0;

    // Called on the main thread after each change of the default output.
    virtual void setDefaultOutputChangedHandler(std::function<void()> handler) = 0;

    // `samples` is called on the server's own thread (the capture's serial
    // queue) with what the default output plays, at that output's rate.
    // `running` is called on the main thread with true once a capture has
    // started and with false when a started capture failed or the server
    // went away (not after stopCapture()). Set both before the first
    // startCapture().
    virtual void setCaptureHandlers(SamplesHandler samples, std::function<void(bool running)> running) = 0;

    // Starts a capture of the current default output unless one exists or is
    // being made; a capture that failed is made afresh. Without a server or
    // an output it starts once both are there, while still wanted.
    virtual void startCapture() = 0;
    // Ends the capture; no samples are delivered after it returns.
    virtual void stopCapture() = 0;
};

// libpulse (PulseAudio, or PipeWire's pulse server) on a threaded main loop.
// `server` names the server to reach ("unix:/path/native"); empty means the
// usual lookup (PULSE_SERVER, the user's runtime folder).
[[nodiscard]] std::unique_ptr<SoundServer> makePulseSoundServer(const QByteArray &server);

} // namespace brevane
