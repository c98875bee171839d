/*
 * Plays two generated files in a real mpv process and checks that the model picks up its metadata,
 * cover, play state, seeks and track change over D-Bus. The fixture writes the files and starts
 * the model on a private bus first; the test then launches mpv, so the player turns up while the
 * model is already running. Answers arrive asynchronously, so the test waits for a condition
 * before it reads values that depend on the player. If a needed tool is not installed, the test is
 * skipped instead of failing.
 */
#include "app/media/now_playing_model.h"
#include "tests/app/media/media_player_bus.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/pulse_daemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kMprisPlugin = u"/usr/lib/mpv-mpris/mpris.so"_s;

// 20 s of silence as 8 kHz 8-bit mono WAV, tagged with a RIFF INFO list
// ("INAM" title, "IART" artist), which mpv reads as the track's metadata.
QByteArray taggedWav(const QList<std::pair<QByteArray, QString>> &tags)
{
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, 0);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray info = "INFO";
    for (const auto &[id, value] : tags) {
        // The text ends in a null and is padded to an even length, as RIFF aligns chunks to 2
        // bytes: "Song" takes 4 + 1 bytes and grows to 6. The size written counts the padding.
        QByteArray text = value.toUtf8() + '\0';
        if (text.size() % 2)
            text += '\0';
        info += id + le32(quint32(text.size())) + text;
    }
    constexpr quint32 kRate = 8000;
    // The first and last words each pack two 16-bit fields: PCM and 1 channel, then 1 byte per
    // frame and 8 bits per sample. The rate appears twice because at 1 byte per frame the byte
    // rate equals the sample rate.
    QByteArray format = le32(0x00010001) + le32(kRate) + le32(kRate) + le32(0x00080001);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80, not 0.
    const QByteArray samples(kRate * 20, char(0x80));
    const QByteArray body = "WAVE" + "fmt "_ba + le32(quint32(format.size())) + format + "LIST"
        + le32(quint32(info.size())) + info + "data" + le32(quint32(samples.size())) + samples;
    return "RIFF" + le32(quint32(body.size())) + body;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A real player: mpv with its MPRIS plugin on a bus of the test's own,
// playing into a null sink of a private sound server.
class NowPlayingMpvTest : public ::testing::Test
{
protected:
    // A skip or failed ASSERT returns at once and the test body does not run, but TearDown still
    // does.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"mpv"_s).isEmpty() || !QFile::exists(kMprisPlugin))
            GTEST_SKIP() << "mpv with its MPRIS plugin is not installed";
        if (const QString missing = PulseDaemon::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        modelBus = std::make_unique<BusConnection>(bus.address(), u"now-playing-mpv"_s);
        ASSERT_TRUE((*modelBus)->isConnected());
        ASSERT_TRUE(daemon.start());
        // Separate directories keep the cover away from next.wav, which must show no artwork.
        ASSERT_TRUE(QDir().mkpath(dir.path() + u"/tagged"_s));
        ASSERT_TRUE(QDir().mkpath(dir.path() + u"/bare"_s));
        ASSERT_TRUE(writeFile(
            dir.path() + u"/tagged/song.wav"_s, taggedWav({{"INAM", u"Song"_s}, {"IART", u"Band"_s}})));
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::red);
        // mpv's plugin offers a cover image beside the file as the artwork.
        ASSERT_TRUE(cover.save(dir.path() + u"/tagged/cover.png"_s));
        ASSERT_TRUE(writeFile(dir.path() + u"/bare/next.wav"_s, taggedWav({{"INAM", u"Next • Act"_s}})));
        model.start(**modelBus, scheduler, [this] { return steady.nsecsElapsed() / 1e9; });
        steady.start();
    }
    void TearDown() override
    {
        model.stop();
        if (mpv.state() != QProcess::NotRunning) {
            mpv.terminate();
            mpv.waitForFinished(5000);
        }
        drainMainQueue();
    }

    void startMpv()
    {
        QProcessEnvironment environment = daemon.environment();
        // Puts the plugin on the test's bus instead of the desktop session's.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        mpv.setProcessEnvironment(environment);
        mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mpv.setStandardOutputFile(QProcess::nullDevice());
        // Both files form one playlist, so next-track has somewhere to go; keep-open stops mpv
        // from quitting after the last one.
        mpv.start(u"mpv"_s,
            {u"--no-config"_s, u"--really-quiet"_s, u"--script="_s + kMprisPlugin, u"--no-video"_s,
                u"--ao=pulse"_s, u"--keep-open=yes"_s, dir.path() + u"/tagged/song.wav"_s,
                dir.path() + u"/bare/next.wav"_s});
        ASSERT_TRUE(mpv.waitForStarted(5000));
    }

    // Members are destroyed in reverse order, so the process and the model go before the clock,
    // scheduler and connection the model was given.
    PulseDaemon daemon;
    MediaPlayerBus bus;
    std::unique_ptr<BusConnection> modelBus;
    QTemporaryDir dir;
    ManualScheduler scheduler;
    QElapsedTimer steady;
    NowPlayingModel model;
    QProcess mpv;
};

TEST_F(NowPlayingMpvTest, ShowsAndControlsARealPlayer)
{
    startMpv();
    constexpr int kWaitMs = 15000;
    // Fatal on timeout, because the lines below dereference info().
    ASSERT_TRUE(waitUntil([&] { return model.info() && model.info()->title == u"Song"; }, kWaitMs));
    EXPECT_EQ(model.info()->artist, u"Band"_s);
    EXPECT_NEAR(model.info()->duration.value_or(0), 20, 0.1);
    EXPECT_TRUE(model.info()->playing);
    EXPECT_EQ(model.info()->bundleID, u"mpv"_s);
    EXPECT_FALSE(model.appName().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !model.artwork().isNull(); }, kWaitMs));
    EXPECT_EQ(model.artwork().pixelColor(0, 0), QColor(Qt::red));

    // Play/pause pauses mpv: its own status comes back paused.
    model.send(u"toggle-play-pause"_s, u"playpause"_s);
    ASSERT_TRUE(waitUntil([&] { return !model.info()->playing; }, kWaitMs));

    // A seek shows at once and the player confirms it.
    model.seek(12.5);
    // Read before the queue is drained, so this is the model's own target and matches exactly; the
    // later check allows 0.5 s for the player's answer.
    EXPECT_DOUBLE_EQ(model.displayElapsed(), 12.5);
    drainMainQueue();
    EXPECT_TRUE(waitUntil([&] { return std::abs(model.displayElapsed() - 12.5) < 0.5; }, kWaitMs));

    // The next file has no artist and no artwork, only "title • artist" in its title.
    model.send(u"next-track"_s, u"next track"_s);
    ASSERT_TRUE(waitUntil([&] { return model.info() && model.info()->title == u"Next"; }, kWaitMs));
    EXPECT_EQ(model.info()->artist, u"Act"_s);
    // No wait here: the red cover must be gone by the time the new title shows.
    EXPECT_TRUE(model.artwork().isNull());
}

} // namespace
} // namespace brevane
