#pragma once

#include <QtGlobal>

#include <span>

namespace brevane {

// The power spectrum of one 1024-sample frame through FFTW (single precision).
// The plan is made by the first compute(), not by the constructor: FFTW's
// planner touches most of the library's code while it registers its codelets
// (about 2 MB resident), which a meter that never sees audio should not pay.
// Planning is serialised across instances, so compute() may run on any one
// thread at a time per instance.
class PowerSpectrum
{
public:
    static constexpr int kSize = 1024;

    PowerSpectrum();
    ~PowerSpectrum();
    Q_DISABLE_COPY_MOVE(PowerSpectrum)

    // `frame` holds kSize samples (already windowed); `squaredMagnitudes`
    // receives kSize / 2 values, bin 0 being DC. Unscaled.
    void compute(std::span<const float> frame, std::span<float> squaredMagnitudes);

    // Plans this process has made so far, by any instance.
    [[nodiscard]] static int plansMadeForTesting();

private:
    struct Plan;
    Plan *m_plan;
};

} // namespace brevane
