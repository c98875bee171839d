/*
 * Drives the Pulse sound server against a sound daemon the test itself starts, and checks volume,
 * balance, reconnecting and capture. SetUp starts the daemon, connects the server to its address
 * and installs handlers that note readings in the fixture. The tests then change outputs from
 * outside with pactl, or ask the server for something, and poll the noted values with waitUntil,
 * because answers come back later and not from the call itself.
 */
#include "platform/audio/sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/pulse_daemon.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class PulseSoundServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = PulseDaemon::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(daemon.start());
        server = makePulseSoundServer(daemon.serverAddress());
        server->setVolumeHandler([this](const OutputVolume &volume) {
            last = volume;
            ++readings;
        });
        server->setDefaultOutputChangedHandler([this] { ++defaultChanges; });
    }

    // Half a percent of slack absorbs rounding yet keeps neighbouring whole percents apart: 0.25
    // does not pass for 0.26.
    bool waitForLevel(double level)
    {
        return waitUntil([&] { return last.hasControl && std::abs(last.level - level) < 0.005; });
    }

    // A failed pactl call gives "x" and so reads as an output being present; a wait for the output
    // to vanish cannot end on a failure.
    [[nodiscard]] bool hasSourceOutput() const
    {
        return !daemon.pactl({u"list"_s, u"short"_s, u"source-outputs"_s}).value_or("x").trimmed().isEmpty();
    }

    // Declared before the server, and so destroyed after it.
    PulseDaemon daemon;
    std::unique_ptr<SoundServer> server;
    OutputVolume last;
    int readings = 0;
    int defaultChanges = 0;
};

TEST_F(PulseSoundServerTest, FollowsTheDefaultOutputsLoudestChannel)
{
    ASSERT_TRUE(waitForLevel(1.0));
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"30%"_s, u"20%"_s}));
    EXPECT_TRUE(waitForLevel(0.3));
    // Above the normal volume counts as full.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"150%"_s}));
    EXPECT_TRUE(waitForLevel(1.0));

    // A change of the default output: followed, and told.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"two"_s, u"25%"_s}));
    // Counted from here because connecting may already have reported a default output.
    const int changesBefore = defaultChanges;
    ASSERT_TRUE(daemon.pactl({u"set-default-sink"_s, u"two"_s}));
    EXPECT_TRUE(waitForLevel(0.25));
    EXPECT_TRUE(waitUntil([&] { return defaultChanges == changesBefore + 1; }));
    // The first output's volume no longer reaches us.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"70%"_s}));
    // A change that must be ignored gives nothing to wait for, so the second output moves by one
    // percent after it. A server still following the first output would never arrive at 0.26.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"two"_s, u"26%"_s}));
    EXPECT_TRUE(waitForLevel(0.26));
}

TEST_F(PulseSoundServerTest, WritesKeepTheBalanceOnTheDefaultOutput)
{
    ASSERT_TRUE(waitForLevel(1.0));
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"40%"_s, u"20%"_s}));
    ASSERT_TRUE(waitForLevel(0.4));
    // The level is that of the loudest channel and the other keeps its ratio to it: 0.6 / 0.4 is
    // 1.5, which takes 40 and 20 percent to 60 and 30.
    server->setVolume(0.6);
    EXPECT_TRUE(waitUntil([&] {
        return daemon.volumePercents(u"one"_s) == QList<int>({60, 30});
    })) << daemon.volumePercents(u"one"_s).size();
    // A silent output gets the level on every channel.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"0%"_s}));
    ASSERT_TRUE(waitForLevel(0.0));
    server->setVolume(0.5);
    EXPECT_TRUE(waitUntil([&] { return daemon.volumePercents(u"one"_s) == QList<int>({50, 50}); }));
    EXPECT_EQ(daemon.volumePercents(u"two"_s), QList<int>({100, 100}));
}

TEST_F(PulseSoundServerTest, NoServerMeansNoControlUntilItComesBack)
{
    ASSERT_TRUE(waitForLevel(1.0));
    daemon.stop();
    // The write below waits for this, so that it falls into the gap between the two servers.
    EXPECT_TRUE(waitUntil([&] { return !last.hasControl; }));
    server->setVolume(0.3); // nowhere to go: dropped
    ASSERT_TRUE(daemon.start());
    EXPECT_TRUE(waitForLevel(1.0)) << "reconnects within its retry interval";
}

TEST_F(PulseSoundServerTest, CapturesTheDefaultOutputAtItsRateOnlyWhileAsked)
{
    // Audio arrives on another thread: the mutex covers the format, while the count is atomic so
    // that the polling can read it without the lock.
    std::mutex mutex;
    int rate = 0;
    int channels = 0;
    std::atomic<qint64> samples {0};
    std::atomic<bool> onMainThread {false};
    bool running = false;
    server->setCaptureHandlers(
        [&](std::span<const float> interleaved, int channelCount, int sampleRate) {
            std::lock_guard lock(mutex);
            rate = sampleRate;
            channels = channelCount;
            samples += static_cast<qint64>(interleaved.size());
            if (QThread::currentThread() == qApp->thread())
                onMainThread = true;
        },
        [&](bool value) { running = value; });
    ASSERT_TRUE(waitForLevel(1.0));
    server->startCapture();
    server->startCapture(); // a second ask while one is being made changes nothing
    // Samples are counted across both channels, so 44100 of them are half a second of sound.
    ASSERT_TRUE(waitUntil([&] { return running && samples.load() > 44100; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
    }
    EXPECT_FALSE(onMainThread.load());
    const QByteArray outputs = daemon.pactl({u"list"_s, u"short"_s, u"source-outputs"_s}).value_or("");
    EXPECT_EQ(outputs.count('\n'), 1) << outputs.constData();

    server->stopCapture();
    // Taken as soon as stopCapture returns: no block may be delivered after that, even while the
    // stream is still being taken down.
    const qint64 afterStop = samples.load();
    EXPECT_TRUE(waitUntil([&] { return !hasSourceOutput(); }));
    EXPECT_EQ(samples.load(), afterStop);
}

TEST_F(PulseSoundServerTest, ACaptureWhoseOutputGoesAwayIsMadeAfreshOnTheNextOne)
{
    int starts = 0;
    bool running = false;
    server->setCaptureHandlers([](std::span<const float>, int, int) {},
        [&](bool value) {
            running = value;
            starts += value ? 1 : 0;
        });
    const QByteArray module =
        daemon.pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name=three"_s}).value_or("").trimmed();
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(daemon.pactl({u"set-default-sink"_s, u"three"_s}));
    ASSERT_TRUE(waitUntil([&] { return defaultChanges >= 1; }));
    server->startCapture();
    ASSERT_TRUE(waitUntil([&] { return running; }));
    ASSERT_TRUE(daemon.pactl({u"unload-module"_s, QString::fromLatin1(module)}));
    // Losing the output must lead to a second start without another startCapture; running alone
    // could still be true from the first.
    EXPECT_TRUE(waitUntil([&] { return starts == 2 && running; }));
    EXPECT_TRUE(hasSourceOutput());
}

} // namespace
} // namespace brevane
