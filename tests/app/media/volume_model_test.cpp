/*
 * Checks how the volume model balances the slider against the sound server. set() clamps the
 * request and publishes it at once, while writes to the server are spaced out during a drag;
 * readings coming back are ignored for one second after a write, so that an echo cannot pull the
 * slider back. The first tests use a fake server and a clock moved by hand, which makes those
 * limits exact. The last group repeats the essentials against a real PulseAudio daemon, including
 * a change of output and a lost connection.
 */
#include "app/media/volume_model.h"
#include "tests/fakes/fake_sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/pulse_daemon.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(VolumeModelTest, SetPublishesTheClampedLevelAtOnce)
{
    // Without start() there is no server; the model still has a level, 0.5, and counts as
    // controllable.
    VolumeModel volume;
    EXPECT_EQ(volume.level(), 0.5);
    EXPECT_TRUE(volume.hasVolumeControl());
    int changes = 0;
    QObject::connect(&volume, &VolumeModel::levelChanged, [&] { ++changes; });

    struct Row
    {
        double volume;
        double level;
        int changes;
    };
    // The rows run on one model, and changes is a running total. 1.4 is cut to 1.0 and signals;
    // the following 1.0 equals the current level and adds nothing.
    const Row rows[] = {
        {0.5, 0.5, 0}, // unchanged
        {0.75, 0.75, 1},
        {1.4, 1.0, 2},
        {1.0, 1.0, 2},
        {-0.2, 0.0, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.volume);
        volume.set(row.volume, true);
        EXPECT_EQ(volume.level(), row.level);
        EXPECT_EQ(changes, row.changes);
    }
}

// The model over a fake server, on a clock the test moves.
class VolumeModelFakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        volume.start(server, [this] { return clock.elapsed(); });
        // Reported after start(), so the handler is in place, and before any write, so the reading
        // is not taken for an echo.
        server.report({.hasControl = true, .level = 0.4});
    }

    // The clock and the server come before the model, which refers to both, so they outlive it.
    ManualScheduler clock;
    FakeSoundServer server;
    VolumeModel volume;
};

TEST_F(VolumeModelFakeTest, DragPublishesEveryStepAndWritesAtMostEveryPointOneTwoSecondsPlusTheEnd)
{
    ASSERT_EQ(volume.level(), 0.4);
    int changes = 0;
    QObject::connect(&volume, &VolumeModel::levelChanged, [&] { ++changes; });
    std::vector<int> writtenAt; // steps whose write went out
    // A drag of 11 steps, 0.05 s apart, then letting go.
    for (int step = 0; step <= 10; ++step) {
        // A growing write list shows that this step got through. After the write at step 0, steps
        // 1 and 2 come at 0.05 and 0.10 s, below 0.12 s; step 3 at 0.15 s passes, and the count
        // starts again from there.
        const size_t before = server.writes.size();
        volume.set(0.5 + step * 0.01, true);
        if (server.writes.size() > before)
            writtenAt.push_back(step);
        clock.advance(0.05);
    }
    EXPECT_EQ(changes, 11);
    EXPECT_EQ(writtenAt, std::vector<int>({0, 3, 6, 9})); // 0, 0.15, 0.30 and 0.45 s
    // The last throttled write was step 9 with 0.59, so the resting 0.6 has not reached the server
    // yet. The level does not change here, but the write must still go out as the fifth.
    volume.set(volume.level(), false);
    ASSERT_EQ(server.writes.size(), 5u);
    EXPECT_DOUBLE_EQ(server.writes.back(), 0.6);
    // Unthrottled writes always pass, even right after another.
    clock.advance(0.01);
    volume.set(0.2, false);
    EXPECT_EQ(server.writes.size(), 6u);
}

TEST_F(VolumeModelFakeTest, RequestsAreClampedAndNonFiniteOnesIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double request;
        double level;
        size_t writes;
    };
    // writes is a running total. The infinities are dropped, not clamped: minus infinity leaves
    // the level at 1.0, where clamping would have given 0.0.
    const Row rows[] = {
        {1.7, 1.0, 1},
        {nan, 1.0, 1},
        {-inf, 1.0, 1},
        {inf, 1.0, 1},
        {-0.2, 0.0, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.request);
        volume.set(row.request, false);
        EXPECT_EQ(volume.level(), row.level);
        // Must hold before back() is called, which is undefined on an empty vector.
        ASSERT_EQ(server.writes.size(), row.writes);
        EXPECT_EQ(server.writes.back(), row.level);
    }
}

TEST_F(VolumeModelFakeTest, ReadingsWithinOneSecondOfOurWriteAreItsEcho)
{
    volume.set(0.6, false);
    // Exactly one second after the write still counts as an echo; 1.01 s no longer does. The same
    // reading is reported both times, so the clock alone makes the difference.
    clock.advance(1.0);
    server.report({.hasControl = true, .level = 0.3});
    EXPECT_EQ(volume.level(), 0.6);
    clock.advance(0.01);
    server.report({.hasControl = true, .level = 0.3});
    EXPECT_EQ(volume.level(), 0.3);
}

TEST_F(VolumeModelFakeTest, AnOutputWithoutControlIsNotWrittenButTheSliderStillMoves)
{
    server.report({.hasControl = false});
    EXPECT_FALSE(volume.hasVolumeControl());
    EXPECT_EQ(volume.level(), 0.4);
    volume.set(0.7, false);
    EXPECT_EQ(volume.level(), 0.7);
    EXPECT_TRUE(server.writes.empty());
    // Well past the one second guard, so the next reading counts.
    clock.advance(2);
    server.report({.hasControl = true, .level = 0.25});
    EXPECT_TRUE(volume.hasVolumeControl());
    EXPECT_EQ(volume.level(), 0.25);
}

TEST(VolumeModelTest, SymbolIsSilentUpToOneThousandth)
{
    FakeSoundServer server;
    VolumeModel volume;
    // A clock that stands still is enough, as nothing is written and no echo guard comes into
    // play.
    volume.start(server, [] { return 0.0; });
    const struct
    {
        double level;
        QString symbol;
    } rows[] = {
        {0.001, u"speaker.slash.fill"_s}, {0.0011, u"speaker.wave.2.fill"_s}, {0.0, u"speaker.slash.fill"_s}};
    for (const auto &row : rows) {
        server.report({.hasControl = true, .level = row.level});
        EXPECT_EQ(volume.symbol(), row.symbol) << row.level;
    }
}

// The model against a real PulseAudio daemon; the echo guard and throttle run
// on a clock the test moves.
class VolumeModelPulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = PulseDaemon::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(daemon.start());
        server = makePulseSoundServer(daemon.serverAddress());
        volume.start(*server, [this] { return clock.elapsed(); });
        // The model starts at 0.5, so reaching 1.0 proves that the daemon's first reading has
        // arrived.
        ASSERT_TRUE(waitForLevel(1.0));
    }
    // Stops the model while the server still exists. GoogleTest calls this after a skipped or
    // failed SetUp as well, so stop() must cope with a model that was never started.
    void TearDown() override { volume.stop(); }

    // Half a percent of tolerance absorbs the server's rounding yet still tells 30% from 31%.
    bool waitForLevel(double level)
    {
        return waitUntil([&] { return std::abs(volume.level() - level) < 0.005; });
    }

    PulseDaemon daemon;
    ManualScheduler clock;
    std::unique_ptr<SoundServer> server;
    VolumeModel volume;
};

TEST_F(VolumeModelPulseTest, FollowsAndSetsTheDefaultOutput)
{
    volume.set(0.6, false);
    EXPECT_TRUE(waitUntil([&] { return daemon.volumePercents(u"one"_s) == QList<int>({60, 60}); }));
    // Our own write's echo and anything else inside the guard are dropped...
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"30%"_s}));
    // Expected to run out: for 500 ms the level must stay at 0.6, though the sink is now at 30%.
    EXPECT_FALSE(waitUntil([&] { return volume.level() != 0.6; }, 500));
    // ...and a change made elsewhere after it is followed.
    clock.advance(1.01);
    // The sink is at 30% already, so setting 30% alone would change nothing to report. Going to
    // 31% first makes the return to 30% a real change.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"31%"_s}));
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"one"_s, u"30%"_s}));
    EXPECT_TRUE(waitForLevel(0.3));

    // A dragged slider: its final position reaches the output.
    for (int step = 1; step <= 10; ++step) {
        // Ends at 0.3 + 10 * 0.04 = 0.7, the 70% expected below.
        volume.set(0.3 + step * 0.04, true);
        clock.advance(0.05);
    }
    volume.set(volume.level(), false);
    EXPECT_TRUE(waitUntil([&] { return daemon.volumePercents(u"one"_s) == QList<int>({70, 70}); }));
}

TEST_F(VolumeModelPulseTest, ReattachesWhenTheDefaultOutputChanges)
{
    // Set while "two" is not yet the default, so the level seen after the switch can come just
    // from reading the new output.
    ASSERT_TRUE(daemon.pactl({u"set-sink-volume"_s, u"two"_s, u"25%"_s}));
    ASSERT_TRUE(daemon.pactl({u"set-default-sink"_s, u"two"_s}));
    EXPECT_TRUE(waitForLevel(0.25));
    volume.set(0.8, false);
    EXPECT_TRUE(waitUntil([&] { return daemon.volumePercents(u"two"_s) == QList<int>({80, 80}); }));
    // The first output keeps its 100%, which shows that the write followed the new default.
    EXPECT_EQ(daemon.volumePercents(u"one"_s), QList<int>({100, 100}));
}

TEST_F(VolumeModelPulseTest, LosesControlWithTheServerAndRegainsIt)
{
    daemon.stop();
    EXPECT_TRUE(waitUntil([&] { return !volume.hasVolumeControl(); }));
    // Neither the model nor its server object is restarted by the test, so they have to reconnect
    // by themselves.
    ASSERT_TRUE(daemon.start());
    EXPECT_TRUE(waitUntil([&] { return volume.hasVolumeControl(); }));
}

} // namespace
} // namespace brevane
