/*
 * Turns audio into bar heights in stages: one channel is picked from the samples, squared
 * magnitudes are averaged into bands, and advance() scales these against decaying peaks and
 * smooths them. Only the Followers passed to advance() carry state from frame to frame, so frames
 * must go through it in order. barLevel() then chooses between those levels and a computed wave.
 */
#include "core/media/audio_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevane::AudioSpectrum {

namespace {

std::array<BandRange, kBandCount> makeBandRanges()
{
    std::array<BandRange, kBandCount> ranges {};
    for (int i = 0; i < kBandCount; ++i) {
        // The edges run over nine octaves, from 2^0 to 2^9 = 512. Low edges round to the same bin,
        // so bands 0 to 3 all cover [1, 2), while band 27 covers [409, 512).
        int lo = static_cast<int>(std::pow(2.0, static_cast<double>(i) / kBandCount * 9.0));
        if (lo < 2)
            lo = 1;
        int hi = static_cast<int>(std::pow(2.0, static_cast<double>(i + 1) / kBandCount * 9.0));
        // Keeps every band at least one bin wide and inside the spectrum.
        hi = std::min(std::max(hi, lo + 1), kBinCount);
        ranges[static_cast<size_t>(i)] = {lo, hi};
    }
    return ranges;
}

} // namespace

const std::array<BandRange, kBandCount> &bandRanges()
{
    static const std::array<BandRange, kBandCount> ranges = makeBandRanges();
    return ranges;
}

std::vector<float> hannWindow()
{
    std::vector<float> window(kFrameSize);
    // Dividing by kFrameSize rather than kFrameSize - 1 makes the window periodic: 0 at n = 0 and
    // 1 at n = 512.
    for (int n = 0; n < kFrameSize; ++n)
        window[static_cast<size_t>(n)] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / kFrameSize)));
    return window;
}

void appendFirstChannel(std::vector<float> &buffer, std::span<const float> interleaved, int channels)
{
    const size_t stride = channels > 0 ? static_cast<size_t>(channels) : 1;
    for (size_t i = 0; i < interleaved.size(); i += stride) {
        const float sample = interleaved[i];
        buffer.push_back(std::isfinite(sample) ? sample : 0.0f);
    }
}

Bands bandValues(std::span<const float> squaredMagnitudes)
{
    Bands bands {};
    const size_t available = squaredMagnitudes.size();
    for (size_t i = 0; i < bands.size(); ++i) {
        const BandRange range = bandRanges()[i];
        float sum = 0.0f;
        for (int bin = range.lo; bin < range.hi && static_cast<size_t>(bin) < available; ++bin)
            sum += squaredMagnitudes[static_cast<size_t>(bin)];
        // Divides by the full width of the band, so bins missing from a short input count as zero.
        bands[i] = std::sqrt(sum / static_cast<float>(std::max(1, range.hi - range.lo)));
    }
    return bands;
}

std::array<double, kBandCount> advance(Followers &followers, const Bands &values)
{
    const float loudest = *std::max_element(values.begin(), values.end());
    followers.globalPeak = std::max({0.9f * followers.globalPeak, loudest, Followers::kFloorPeak});
    // Keeps a quiet band from being stretched to full height: with a global peak of 1, a value of
    // 0.01 reaches a ratio of at most 0.25. It is also above zero, so the division below is
    // defined.
    const float floor = 0.04f * followers.globalPeak;
    std::array<double, kBandCount> levels {};
    for (size_t j = 0; j < values.size(); ++j) {
        const float value = values[j];
        float &peak = followers.peaks[j];
        peak = std::max({value, 0.92f * peak, floor});
        float ratio = value / peak;
        // A negative or undefined ratio counts as silence.
        if (!(ratio > 0.0f))
            ratio = 0.0f;
        ratio = std::min(ratio, 1.0f);
        const float level = std::pow(ratio, 1.1f);
        float &smooth = followers.smooth[j];
        // Moves halfway to the new level each frame: a steady 1 from rest gives 0.5, 0.75, 0.875.
        smooth = 0.5f * level + 0.5f * smooth;
        levels[j] = static_cast<double>(smooth);
    }
    return levels;
}

double decorativeLevel(int index, double t)
{
    const double b = index;
    // The amplitudes add up to 1, so the sum plus 1 lies in 0...2 and half of it in 0...1.
    return (0.5 * std::sin(1.7 * b + (2.1 * b + 7.0) * t) + 0.3 * std::sin(3.1 * b + (1.3 * b + 11.3) * t)
               + 0.2 * std::sin(0.9 * b + (0.7 * b + 3.1) * t) + 1.0)
        * 0.5;
}

double barLevel(int index, bool playing, bool active, std::span<const double> levels, double seconds)
{
    if (!playing)
        return 0.0;
    if (active && levels.size() == kBandCount && index >= 0 && index < kBandCount) {
        const double level = levels[static_cast<size_t>(index)];
        // NaN is tested first because std::clamp would hand it back unchanged.
        return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    }
    return decorativeLevel(index, seconds);
}

} // namespace brevane::AudioSpectrum
