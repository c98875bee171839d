/*
 * Runs pulseaudio as a child process and drives it with the pactl and pacat tools. environment()
 * ties them together: the daemon and its clients get the same private folders and the same socket
 * address. start() writes the startup script, launches the daemon and polls it through pactl(), so
 * the other calls need a successful start() first. Volumes are read back from pactl's text, and a
 * tone is a second child process fed with generated samples.
 */
#include "tests/fakes/pulse_daemon.h"

#include "tests/fakes/main_queue_pump.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <numbers>
#include <vector>

namespace brevane {

using namespace Qt::StringLiterals;

// The player ends before its server. The temporary folder goes last, because m_dir is declared
// before both processes.
PulseDaemon::~PulseDaemon()
{
    stopTone();
    stop();
}

QString PulseDaemon::missingTool()
{
    for (const QString &tool : {u"pulseaudio"_s, u"pactl"_s, u"pacat"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

QProcessEnvironment PulseDaemon::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString dir = m_dir.path();
    environment.insert(u"HOME"_s, dir);
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir);
    environment.insert(u"XDG_CONFIG_HOME"_s, dir + u"/config"_s);
    environment.insert(u"PULSE_RUNTIME_PATH"_s, dir + u"/pulse"_s);
    environment.insert(u"PULSE_STATE_PATH"_s, dir + u"/state"_s);
    // Sends pactl and pacat to this daemon's socket instead of the user's sound server.
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(serverAddress()));
    // Kept off the session bus, which parallel tests share.
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    return environment;
}

// Must match the socket path in the script that start() writes, or clients would not find the
// daemon.
QByteArray PulseDaemon::serverAddress() const
{
    return "unix:" + QFile::encodeName(m_dir.path()) + "/native";
}

bool PulseDaemon::start()
{
    if (!m_dir.isValid())
        return false;
    const QString script = m_dir.filePath(u"default.pa"_s);
    QFile file(script);
    // Opening for writing empties an existing script, so a start() after stop() does not add the
    // modules twice.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Anonymous access: the test's clients do not share the daemon's cookie.
    file.write("load-module module-null-sink sink_name=one\n"
               "load-module module-null-sink sink_name=two\n"
               "load-module module-native-protocol-unix auth-anonymous=1 socket="
        + QFile::encodeName(m_dir.path()) + "/native\n" + "set-default-sink one\n");
    file.close();
    m_daemon.setProcessEnvironment(environment());
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    // Appending keeps the log of an earlier run when the daemon is started again.
    m_daemon.setStandardErrorFile(m_dir.filePath(u"daemon.log"_s), QIODevice::Append);
    // As root (CI) the daemon warns but runs: -n skips the system defaults,
    // -F loads only our script, no pid file keeps it out of the way of others.
    m_daemon.start(u"pulseaudio"_s,
        {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
            u"--disable-shm=yes"_s, u"--log-target=stderr"_s, u"-F"_s, script});
    if (!m_daemon.waitForStarted(kWaitMs))
        return false;
    // A started process may not have its socket open yet; a successful `pactl info` shows that it
    // answers clients.
    return waitUntil([&] { return pactl({u"info"_s}).has_value(); }, kWaitMs);
}

void PulseDaemon::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kWaitMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }
}

// A program that cannot be started, a timeout, a crash and a non-zero exit code all give nullopt.
std::optional<QByteArray> PulseDaemon::pactl(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(u"pactl"_s, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Takes the numbers that stand before a percent sign: "front-left: 32768 / 50% / -18.06 dB,
// front-right: 32768 / 50% / -18.06 dB" gives {50, 50}. The list is empty when pactl fails.
QList<int> PulseDaemon::volumePercents(const QString &sink) const
{
    QList<int> percents;
    const QString text = QString::fromUtf8(pactl({u"get-sink-volume"_s, sink}).value_or(QByteArray()));
    static const QRegularExpression percent(u"(\\d+)%"_s);
    for (auto it = percent.globalMatch(text); it.hasNext();)
        percents.append(it.next().captured(1).toInt());
    return percents;
}

// Replaces a tone that is still playing, as there is one player process.
void PulseDaemon::startTone(const QString &sink, double hertz)
{
    stopTone();
    constexpr int kRate = 44100;
    // Ten seconds, fed at once; pacat plays it in real time.
    std::vector<float> samples(static_cast<size_t>(kRate) * 10 * 2);
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        // Half of full scale. At 441 Hz a period is 100 frames, so frame 25 holds the peak, 0.5.
        const float value =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * frame / kRate));
        samples[2 * frame] = value;
        samples[2 * frame + 1] = value;
    }
    m_tone.setProcessEnvironment(environment());
    m_tone.setStandardOutputFile(QProcess::nullDevice());
    m_tone.setStandardErrorFile(QProcess::nullDevice());
    // Rate, format and channel count must match the samples above: --raw data has no header to
    // tell pacat.
    m_tone.start(u"pacat"_s,
        {u"--playback"_s, u"--device="_s + sink, u"--format=float32le"_s, u"--rate=44100"_s,
            u"--channels=2"_s, u"--raw"_s});
    m_tone.waitForStarted(kWaitMs);
    // QProcess queues the bytes and passes them on as events are processed. The channel is left
    // open, so pacat sees no end of input.
    m_tone.write(
        reinterpret_cast<const char *>(samples.data()), static_cast<qint64>(samples.size() * sizeof(float)));
}

void PulseDaemon::stopTone()
{
    if (m_tone.state() == QProcess::NotRunning)
        return;
    // Killed rather than asked to end, so that buffered sound is not played out first.
    m_tone.kill();
    m_tone.waitForFinished(kWaitMs);
}

} // namespace brevane
