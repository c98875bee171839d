#include "platform/audio/power_spectrum.h"

#include <algorithm>
#include <atomic>
#include <fftw3.h>
#include <mutex>

namespace brevane {

namespace {

// FFTW's planner and plan destruction share global state and are not
// thread-safe; the transforms themselves are.
std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<int> plansMade {0};

} // namespace

struct PowerSpectrum::Plan
{
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;
};

PowerSpectrum::PowerSpectrum()
    : m_plan(new Plan)
{ }

PowerSpectrum::~PowerSpectrum()
{
    if (m_plan->plan) {
        const std::lock_guard guard(plannerLock());
        fftwf_destroy_plan(m_plan->plan);
    }
    fftwf_free(m_plan->out);
    fftwf_free(m_plan->in);
    delete m_plan;
}

void PowerSpectrum::compute(std::span<const float> frame, std::span<float> squaredMagnitudes)
{
    Q_ASSERT(frame.size() == kSize && squaredMagnitudes.size() == kSize / 2);
    if (!m_plan->plan) {
        m_plan->in = fftwf_alloc_real(kSize);
        m_plan->out = fftwf_alloc_complex(kSize / 2 + 1);
        const std::lock_guard guard(plannerLock());
        // Estimating, not measuring: measuring would run trial transforms on
        // the capture thread for a frame size this small.
        m_plan->plan = fftwf_plan_dft_r2c_1d(kSize, m_plan->in, m_plan->out, FFTW_ESTIMATE);
        plansMade.fetch_add(1);
    }
    std::copy(frame.begin(), frame.end(), m_plan->in);
    fftwf_execute(m_plan->plan);
    for (size_t k = 0; k < squaredMagnitudes.size(); ++k) {
        const float re = m_plan->out[k][0];
        const float im = m_plan->out[k][1];
        squaredMagnitudes[k] = re * re + im * im;
    }
}

int PowerSpectrum::plansMadeForTesting()
{
    return plansMade.load();
}

} // namespace brevane
