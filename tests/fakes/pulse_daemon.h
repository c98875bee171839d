#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace brevane {

// A real PulseAudio daemon for one test, in a private runtime folder: two null
// sinks "one" (the default) and "two", never exiting when idle, reachable only
// through serverAddress(). pactl and pacat run against it. Stopped (and its
// folder removed) when the object goes.
class PulseDaemon
{
public:
    static constexpr int kWaitMs = 10000;

    PulseDaemon() = default;
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon &) = delete;
    PulseDaemon &operator=(const PulseDaemon &) = delete;

    // The first of pulseaudio, pactl and pacat that is not installed; empty when all are.
    [[nodiscard]] static QString missingTool();

    // Starts the daemon; true once it answers. Again after stop(): the same
    // address, as a server that comes back.
    [[nodiscard]] bool start();
    // Ends the daemon and waits for it.
    void stop();

    // "unix:<folder>/native", for makePulseSoundServer().
    [[nodiscard]] QByteArray serverAddress() const;

    // Runs pactl with `arguments` to its end: its standard output, none when
    // it failed.
    std::optional<QByteArray> pactl(const QStringList &arguments) const;

    // The volume of each channel of `sink` in percent, as pactl reads it.
    [[nodiscard]] QList<int> volumePercents(const QString &sink) const;

    // Starts playing a sine of `hertz` (float samples, two channels, 44.1 kHz)
    // into `sink` until stopTone().
    void startTone(const QString &sink, double hertz);
    void stopTone();

    [[nodiscard]] QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_tone;
};

} // namespace brevane
