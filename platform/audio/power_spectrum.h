#pragma once

#include <QtGlobal>

#include <span>

namespace brevane {

// The power spectrum of one 1024-sample frame through FFTW (single precision).
// The plan is made once, in the constructor, which must not run concurrently
// with another FFTW planner (make it on the main thread); compute() may then
// run on any one thread at a time.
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

private:
    struct Plan;
    Plan *m_plan;
};

} // namespace brevane
