/*
 * Checks the steps from audio samples to bar heights: picking one channel, grouping frequency bins
 * into bands, levelling the bands over time and choosing what a bar shows. Only the levelling
 * keeps state between frames, in a Followers object passed to each call; the other steps depend on
 * their arguments alone.
 */
#include "core/media/audio_spectrum.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace AudioSpectrum;

// Ranges are half-open: {409, 512} covers bins 409 to 511, which is 103 bins. The lowest bands are
// narrower than one bin, so several of them share bin 1.
TEST(AudioSpectrumTest, BandRangesAreLogarithmicAndCoverEveryBinButDc)
{
    const auto &ranges = bandRanges();
    struct Row
    {
        int band;
        BandRange range;
    };
    const Row rows[] = {
        {0, {1, 2}},
        {3, {1, 2}},
        {5, {3, 4}},
        {6, {3, 4}},
        {27, {409, 512}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.band);
        EXPECT_EQ(ranges[static_cast<size_t>(row.band)], row.range);
    }
    // Adjacent bands meet or overlap: no bin between 1 and 511 is left out.
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i].lo, ranges[i - 1].hi) << i;
    EXPECT_EQ(ranges.back().hi - ranges.back().lo, 103);
}

TEST(AudioSpectrumTest, FirstChannelIsTakenAndNonFiniteSamplesBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        std::vector<float> interleaved;
        int channels;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {{1, 2, 3, 4, 5, 6}, 2, {1, 3, 5}},
        {{1, 2, 3}, 0, {1, 2, 3}}, // no channel count: one channel
        {{1, 2, 3, 4, 5}, 2, {1, 3, 5}}, // a trailing half frame still counts its first sample
        {{nan, 1, inf, 1, -inf, 1}, 2, {0, 0, 0}},
        {{}, 2, {}},
    };
    for (const Row &row : rows) {
        // The 9 already in the buffer must survive, since samples are appended and do not replace
        // what is there.
        std::vector<float> buffer {9};
        appendFirstChannel(buffer, row.interleaved, row.channels);
        std::vector<float> expected {9};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(buffer, expected);
    }
}

TEST(AudioSpectrumTest, BandValueIsTheRootMeanOfItsBins)
{
    // All other bins stay zero, so each expected value can be worked out by hand: band 0 is
    // sqrt(16 / 1) = 4, and band 27 is sqrt(412 / 103) = 2.
    std::vector<float> magnitudes(kBinCount, 0.0f);
    magnitudes[1] = 16.0f; // bands 0 to 3
    magnitudes[409] = 103.0f * 4.0f; // band 27 alone: mean 4
    magnitudes[0] = 1e9f; // DC belongs to no band
    const Bands bands = bandValues(magnitudes);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(bands[static_cast<size_t>(i)], 4.0f) << i;
    EXPECT_FLOAT_EQ(bands[4], 0.0f);
    EXPECT_FLOAT_EQ(bands[27], 2.0f);
}

TEST(AudioSpectrumTest, FollowersNormaliseSmoothAndDecayInSilence)
{
    Followers followers;
    Bands loud {};
    loud.fill(1.0f);
    loud[0] = 0.02f; // below the floor of 0.04 x the loudest band
    std::array<double, kBandCount> levels {};
    // Levels approach their target gradually, so enough frames must pass for the result to come
    // within the tolerances below. For band 0 the target is 0.5 ^ 1.1, about 0.467.
    for (int frame = 0; frame < 40; ++frame)
        levels = advance(followers, loud);
    // A steady band at or above the floor settles at 1; one below it at
    // (value / floor) ^ 1.1.
    EXPECT_NEAR(levels[5], 1.0, 1e-6);
    EXPECT_NEAR(levels[0], std::pow(0.02 / 0.04, 1.1), 1e-4);

    // Silence: the global peak falls by 0.9 per frame, each level halves.
    const float peakBefore = followers.globalPeak;
    const double levelBefore = levels[5];
    levels = advance(followers, Bands {});
    EXPECT_FLOAT_EQ(followers.globalPeak, 0.9f * peakBefore);
    EXPECT_NEAR(levels[5], levelBefore / 2, 1e-6);
    // Falling by 0.9 for 200 frames would shrink the peak to less than a billionth of itself, so
    // it has to stop at kFloorPeak.
    for (int frame = 0; frame < 200; ++frame)
        levels = advance(followers, Bands {});
    EXPECT_FLOAT_EQ(followers.globalPeak, Followers::kFloorPeak);
    for (double level : levels)
        EXPECT_LT(level, 1e-6);
}

// A bar is 0 when nothing plays, even if live levels exist. While playing, an active spectrum
// gives its level clamped to 0 to 1, so 1.4 becomes 1 and -0.2 becomes 0. An inactive one, or a
// vector of the wrong length, falls back to the wave; the 27 levels are refused as a whole
// although index 3 exists in them.
TEST(AudioSpectrumTest, BarShowsNothingLiveLevelsOrTheWave)
{
    std::vector<double> live(kBandCount, 0.5);
    live[1] = 1.4;
    live[2] = -0.2;
    const std::vector<double> shortLevels(27, 0.5);
    const double t = 12.5;
    struct Row
    {
        int index;
        bool playing;
        bool active;
        const std::vector<double> *levels;
        double expected;
    };
    const Row rows[] = {
        {0, false, true, &live, 0.0},
        {0, true, true, &live, 0.5},
        {1, true, true, &live, 1.0},
        {2, true, true, &live, 0.0},
        {3, true, false, &live, decorativeLevel(3, t)},
        {3, true, true, &shortLevels, decorativeLevel(3, t)},
    };
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(barLevel(row.index, row.playing, row.active, *row.levels, t), row.expected)
            << row.index;
    for (int i = 0; i < kBandCount; ++i) {
        for (double s : {0.0, 0.37, 1e6}) {
            const double wave = decorativeLevel(i, s);
            EXPECT_GE(wave, 0.0);
            EXPECT_LE(wave, 1.0);
        }
    }
}

} // namespace
} // namespace brevane
