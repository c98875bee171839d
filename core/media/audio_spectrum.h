#pragma once

#include <array>
#include <span>
#include <vector>

namespace brevane {

// The equalizer's arithmetic: from captured samples to 28 band levels in
// 0...1. Pure functions; the capture thread owns the state they advance.
namespace AudioSpectrum {

inline constexpr int kFrameSize = 1024;
inline constexpr int kBinCount = kFrameSize / 2;
inline constexpr int kBandCount = 28;

using Bands = std::array<float, kBandCount>;

// Bins [lo, hi) of the 512 squared magnitudes that one band averages. Bin 0
// (DC) belongs to no band.
struct BandRange
{
    int lo = 0;
    int hi = 0;
    friend bool operator==(const BandRange &, const BandRange &) = default;
};

// The 28 logarithmically spaced ranges, lowest band first.
[[nodiscard]] const std::array<BandRange, kBandCount> &bandRanges();

// The 1024 coefficients of a full (periodic) Hann window.
[[nodiscard]] std::vector<float> hannWindow();

// Appends the first channel of interleaved samples to `buffer`. A channel
// count of 0 or less counts as 1. Samples that are not finite become 0: one
// NaN would otherwise hold a peak follower at NaN for good.
void appendFirstChannel(std::vector<float> &buffer, std::span<const float> interleaved, int channels);

// Each band's value: the root of the mean squared magnitude over its bins.
// `squaredMagnitudes` holds kBinCount values.
[[nodiscard]] Bands bandValues(std::span<const float> squaredMagnitudes);

// The slowly decaying normalisation and the smoothing. Never reset: a new
// capture continues from the last values.
struct Followers
{
    static constexpr float kFloorPeak = 0.00001f;

    Bands smooth {};
    float globalPeak = kFloorPeak;
    Bands peaks = filled(kFloorPeak);

    [[nodiscard]] static constexpr Bands filled(float value)
    {
        Bands bands {};
        bands.fill(value);
        return bands;
    }
};

// Advances the followers by one analysed frame and returns the new smoothed
// levels, each in 0...1.
[[nodiscard]] std::array<double, kBandCount> advance(Followers &followers, const Bands &bandValues);

// The decorative wave an equalizer shows when no live levels are available:
// bar `index` at `seconds` since the reference date, in 0...1.
[[nodiscard]] double decorativeLevel(int index, double seconds);

// What equalizer bar `index` shows at `seconds`: nothing while not playing,
// the live level (clamped) while the capture is active with a full set of
// levels, else the decorative wave.
[[nodiscard]] double barLevel(
    int index, bool playing, bool active, std::span<const double> levels, double seconds);

} // namespace AudioSpectrum
} // namespace brevane
