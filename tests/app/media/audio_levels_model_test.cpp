/*
 * Checks when AudioLevelsModel captures sound, how it cuts samples into frames, how often it
 * publishes levels and how it rebuilds the capture after the default output changes. One group of
 * tests feeds samples and events through a fake server under a manual clock, so timing limits can
 * be probed to the millisecond. The other repeats the main behaviour against a PulseAudio daemon,
 * where results arrive asynchronously and are waited for. In both, capture needs setWantsRun(true)
 * and setEqVisible(true) first.
 */
#include "app/media/audio_levels_model.h"
#include "core/media/audio_spectrum.h"
#include "platform/audio/power_spectrum.h"
#include "tests/fakes/fake_sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/pulse_daemon.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// `frames` frames' worth of a sine of `hertz` at 48 kHz, `channels` interleaved.
std::vector<float> tone(double hertz, size_t samplesPerChannel, int channels = 2)
{
    // Every channel gets the same value, so tone(1000, 1500) holds 3000 floats for 1500 moments in
    // time. The peak is 0.5, and at 1000 Hz one period takes 48 samples per channel.
    std::vector<float> samples;
    for (size_t n = 0; n < samplesPerChannel; ++n) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * n / 48000.0));
        for (int c = 0; c < channels; ++c)
            samples.push_back(value);
    }
    return samples;
}

// Kilobytes of this process resident in the mappings of files whose path holds `name`.
qint64 residentKilobytes(const QByteArray &name)
{
    // Returns -1 when smaps cannot be opened, and 0 when no mapping matches.
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool inFile = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping starts with a line whose first field is an address range such as "7f00-7f10"
        // and whose sixth field is the path; the detail lines after it start with a key ending in
        // a colon. Anonymous mappings have no sixth field, which turns inFile off so that their
        // Rss is not added.
        if (!fields.isEmpty() && fields.first().contains('-') && !fields.first().endsWith(':'))
            inFile = fields.size() >= 6 && fields.at(5).contains(name);
        else if (inFile && fields.size() >= 2 && fields.first() == "Rss:")
            total += fields.at(1).toLongLong();
    }
    return total;
}

class AudioLevelsModelFakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        levels.start(server, clock, [this] { return clock.elapsed(); });
    }

    // The model is declared last and so destroyed first, while the clock and server it was started
    // with still exist.
    ManualScheduler clock;
    FakeSoundServer server;
    AudioLevelsModel levels;
};

TEST_F(AudioLevelsModelFakeTest, CapturesOnlyWhilePlayingAndShown)
{
    struct Row
    {
        bool wantsRun;
        bool eqVisible;
        bool capturing;
    };
    // The rows run in sequence on one model, each starting from the state the previous one left.
    // The third row withdraws only the wish to run and the last only the visibility, so each
    // condition is shown to end a capture by itself.
    const Row rows[] = {
        {true, false, false},
        {true, true, true},
        {false, true, false},
        {true, true, true},
        {true, false, false},
    };
    for (const Row &row : rows) {
        levels.setWantsRun(row.wantsRun);
        levels.setEqVisible(row.eqVisible);
        EXPECT_EQ(server.capturing, row.capturing);
    }
    // Running is reported by the server; a stop makes the levels stale at once.
    levels.setEqVisible(true);
    server.reportRunning(true);
    EXPECT_TRUE(levels.active());
    levels.setWantsRun(false);
    // Nothing is drained or advanced in between, so the drop must happen inside setWantsRun().
    EXPECT_FALSE(levels.active());
    // A start reported after the capture was let go changes nothing.
    server.reportRunning(true);
    EXPECT_FALSE(levels.active());
}

TEST_F(AudioLevelsModelFakeTest, AnalysesWholeFramesOfTheFirstChannelAndPublishesAtMostEvery33ms)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    int publications = 0;
    QObject::connect(&levels, &AudioLevelsModel::levelsChanged, [&] { ++publications; });
    // 1500 samples per channel make one frame of 1024. Counting the 3000 interleaved floats as one
    // channel would give two frames, so the expected 1 also proves that the channels are
    // separated.
    server.play(tone(1000, 1500), 2);
    EXPECT_EQ(levels.framesAnalysedForTesting(), 1); // 476 wait
    // The 476 left over plus 600 make 1076: one more frame, with 52 kept. The count is read
    // without draining the queue, so the analysis happens within play().
    server.play(tone(1000, 600), 2);
    EXPECT_EQ(levels.framesAnalysedForTesting(), 2); // 52 wait
    drainMainQueue();
    // Two frames were analysed at the same clock time, yet they share one publication.
    EXPECT_EQ(publications, 1);
    // Each of the next two blocks completes a frame (52 + 1024), so only the clock decides: at 33
    // ms nothing is published yet, at 34 ms it is.
    clock.advance(0.033);
    server.play(tone(1000, 1024), 2);
    drainMainQueue();
    EXPECT_EQ(publications, 1);
    clock.advance(0.001);
    server.play(tone(1000, 1024), 2);
    drainMainQueue();
    EXPECT_EQ(publications, 2);
}

// FFTW's planner faults in most of the library's code; a meter that has not
// heard a frame yet keeps it out of memory.
TEST_F(AudioLevelsModelFakeTest, TheSpectrumIsPlannedByTheFirstFrameNotByTheStart)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    const int plansBefore = PowerSpectrum::plansMadeForTesting();
    // Measured with capture already switched on, so any growth belongs to the first frame and not
    // to the start.
    const qint64 residentBefore = residentKilobytes("libfftw3f");
    server.play(tone(1000, 1024), 2);
    ASSERT_EQ(levels.framesAnalysedForTesting(), 1);
    // Compared with a count taken before, because earlier tests in the same process may already
    // have made plans.
    EXPECT_EQ(PowerSpectrum::plansMadeForTesting(), plansBefore + 1);
    // What that costs shows only where nothing in this process planned before
    // (CTest runs each test on its own).
    if (plansBefore == 0) {
        EXPECT_GT(residentKilobytes("libfftw3f") - residentBefore, 512);
    }
}

TEST_F(AudioLevelsModelFakeTest, NonFiniteSamplesDoNotPoisonTheLevels)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    // 2048 mono samples fill two whole frames, so the bad values reach the analysis instead of
    // waiting in the remainder.
    std::vector<float> broken(2048, std::numeric_limits<float>::quiet_NaN());
    broken[7] = std::numeric_limits<float>::infinity();
    server.play(broken, 1);
    // A full second is well past the 33 ms publication limit, so the levels of the tone are not
    // held back.
    clock.advance(1);
    server.play(tone(1000, 4096, 1), 1);
    drainMainQueue();
    for (double level : levels.levels())
        ASSERT_TRUE(std::isfinite(level));
    // Levels stuck at zero would pass the finite check too; this shows that the meter still
    // responds after the broken frames.
    EXPECT_GT(*std::max_element(levels.levels().begin(), levels.levels().end()), 0.1);
}

TEST_F(AudioLevelsModelFakeTest, OutputChangesRebuildOnceAfterTheLastWhileCapturing)
{
    // Idle: changes rebuild nothing.
    server.changeDefaultOutput();
    // Longer than the rebuild delay measured below, so a rebuild wrongly scheduled while idle
    // would have shown.
    clock.advance(1);
    EXPECT_EQ(server.stopCalls, 0);

    levels.setWantsRun(true);
    levels.setEqVisible(true);
    server.reportRunning(true);
    const int starts = server.startCalls;
    // The changes fall at 0, 0.2 and 0.4 s and the loop ends at 0.6 s. A delay counted from the
    // first change would already have run out there, so stopCalls staying 0 shows that each change
    // restarts it.
    for (int change = 0; change < 3; ++change) {
        server.changeDefaultOutput();
        clock.advance(0.2);
    }
    clock.advance(0.39); // 0.59 s after the third change
    EXPECT_EQ(server.stopCalls, 0);
    EXPECT_TRUE(levels.active());
    // Now 0.61 s after the third change: the delay lies between 0.59 and 0.61 s.
    clock.advance(0.02);
    EXPECT_EQ(server.stopCalls, 1);
    EXPECT_EQ(server.startCalls, starts + 1);
    EXPECT_FALSE(levels.active()) << "stale until the new capture reports";
    clock.advance(5);
    EXPECT_EQ(server.stopCalls, 1);
}

// Against a real PulseAudio daemon, with the real clock for the publish
// throttle and the manual one for the rebuild.
class AudioLevelsModelPulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp() keeps the test body from running, but TearDown()
        // still does, so stop() is also called on a model that was never started.
        if (const QString missing = PulseDaemon::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(daemon.start());
        real = makePulseSoundServer(daemon.serverAddress());
        server = std::make_unique<CountingServer>(*real);
        steady.start();
        levels.start(*server, clock, [this] { return steady.nsecsElapsed() / 1e9; });
    }
    void TearDown() override { levels.stop(); }

    // Passes everything through, counting output changes and capture stops.
    class CountingServer final : public SoundServer
    {
    public:
        explicit CountingServer(SoundServer &inner)
            : m_inner(inner)
        { }
        void setVolumeHandler(std::function<void(const OutputVolume &)> handler) override
        {
            m_inner.setVolumeHandler(std::move(handler));
        }
        void setVolume(double level) override { m_inner.setVolume(level); }
        void setDefaultOutputChangedHandler(std::function<void()> handler) override
        {
            // An empty handler is passed on as empty. Wrapping it would make the next change call
            // an empty std::function, which throws.
            m_inner.setDefaultOutputChangedHandler(handler ? std::function<void()>([this, handler] {
                ++changes;
                handler();
            })
                                                           : std::function<void()>());
        }
        void setCaptureHandlers(SamplesHandler samples, std::function<void(bool)> running) override
        {
            m_inner.setCaptureHandlers(std::move(samples), std::move(running));
        }
        void startCapture() override { m_inner.startCapture(); }
        void stopCapture() override
        {
            ++stops;
            m_inner.stopCapture();
        }
        int changes = 0;
        int stops = 0;

    private:
        // Not owned: the wrapped server must outlive this one, which the fixture ensures by
        // declaring `real` before `server`.
        SoundServer &m_inner;
    };

    [[nodiscard]] QByteArray sourceOutputs() const
    {
        return daemon.pactl({u"list"_s, u"source-outputs"_s}).value_or("?");
    }
    [[nodiscard]] int loudestBand() const
    {
        const QList<double> &values = levels.levels();
        // On a tie the first band wins, so all-zero levels give 0.
        return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
    }

    PulseDaemon daemon;
    ManualScheduler clock;
    QElapsedTimer steady;
    std::unique_ptr<SoundServer> real;
    std::unique_ptr<CountingServer> server;
    AudioLevelsModel levels;
};

TEST_F(AudioLevelsModelPulseTest, AToneLightsItsBandAndSilenceDecays)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    ASSERT_TRUE(waitUntil([&] { return levels.active(); }));
    // The null sink runs at 44.1 kHz: 1 kHz falls in bin 23 of 512.
    const int bin = static_cast<int>(std::lround(1000.0 * AudioSpectrum::kFrameSize / 44100));
    const auto &ranges = AudioSpectrum::bandRanges();
    daemon.startTone(u"one"_s, 1000);
    int publications = 0;
    QObject::connect(&levels, &AudioLevelsModel::levelsChanged, [&] { ++publications; });
    ASSERT_TRUE(waitUntil(
        [&] {
            // Both conditions are tested on the same levels: the loudest band must be above 0.9
            // and its half-open range lo..hi must contain the tone's bin.
            const AudioSpectrum::BandRange range = ranges[static_cast<size_t>(loudestBand())];
            return levels.levels()[loudestBand()] > 0.9 && range.lo <= bin && bin < range.hi;
        },
        8000))
        << loudestBand();
    // Far from 1 kHz the bands stay low.
    EXPECT_LT(levels.levels()[0], 0.2);
    EXPECT_LT(levels.levels()[27], 0.2);

    // Neither switch is touched, so the levels have to fall while the capture is still wanted.
    daemon.stopTone();
    EXPECT_TRUE(waitUntil(
        [&] { return *std::max_element(levels.levels().begin(), levels.levels().end()) < 0.01; }, 8000));
}

TEST_F(AudioLevelsModelPulseTest, ThreeOutputChangesRebuildOnceOnTheNewOutput)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    ASSERT_TRUE(waitUntil([&] { return levels.active(); }));
    const int before = server->changes;
    // Neighbouring entries differ, so each later call really changes the default, and the last
    // leaves "two" as the output checked below.
    const char *sinks[] = {"two", "one", "two"};
    for (int change = 0; change < 3; ++change) {
        ASSERT_TRUE(daemon.pactl({u"set-default-sink"_s, QString::fromLatin1(sinks[change])}));
        // The manual clock may move only after the daemon's notice has arrived; otherwise the
        // rebuild delay would start from a later moment than the steps assume.
        ASSERT_TRUE(waitUntil([&] { return server->changes == before + change + 1; }));
        clock.advance(0.2);
    }
    clock.advance(0.39);
    EXPECT_EQ(server->stops, 0);
    clock.advance(0.02);
    EXPECT_EQ(server->stops, 1);
    EXPECT_TRUE(waitUntil([&] { return levels.active(); }));
    // The new capture listens to the new default output's monitor.
    const QString sourceOfTwo =
        QString::fromUtf8(daemon.pactl({u"list"_s, u"short"_s, u"sources"_s}).value_or(""))
            .section(u"two.monitor"_s, 0, 0)
            .section(u'\n', -1)
            .section(u'\t', 0, 0);
    // The id is cut from the listing: keep what precedes "two.monitor", take its last line, then
    // the first tab-separated field. A line "2<tab>two.monitor" gives "2". The newline in the
    // search text keeps source 2 from matching source 23.
    EXPECT_TRUE(sourceOutputs().contains(("Source: " + sourceOfTwo + "\n").toUtf8()))
        << sourceOutputs().constData();
}

TEST_F(AudioLevelsModelPulseTest, NoCaptureStaysWithTheEqualizerOff)
{
    levels.setWantsRun(true);
    levels.setEqVisible(true);
    ASSERT_TRUE(waitUntil([&] { return levels.active(); }));
    EXPECT_TRUE(sourceOutputs().contains("Source Output #"));
    levels.setEqVisible(false);
    // The model goes inactive at once, while the daemon drops its stream later, hence the wait on
    // the next check.
    EXPECT_FALSE(levels.active());
    EXPECT_TRUE(waitUntil([&] { return !sourceOutputs().contains("Source Output #"); }));
}

} // namespace
} // namespace brevane
