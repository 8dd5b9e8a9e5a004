#include "RealFft.h"

#include <fftw3.h>

#include <new>

namespace
{
/** FFTW's own planner lock serialises every plan made or destroyed through the library in this process: ours
    on any thread, and the host's, whose calls we cannot wrap. Installed once, before our first plan. */
void installPlannerLock()
{
    static const bool installed = [] { fftwf_make_planner_thread_safe(); return true; }();
    (void) installed;
}

fftwf_plan asPlan (void* plan) noexcept { return static_cast<fftwf_plan> (plan); }
} // namespace

RealFft::RealFft (int size)
    : fftSize (size)
{
    time = fftwf_alloc_real (static_cast<size_t> (fftSize));
    spectrum = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex (static_cast<size_t> (fftSize / 2 + 1)));
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum);

    installPlannerLock();

    if (time != nullptr && spectrum != nullptr)
    {
        forwardPlan = fftwf_plan_dft_r2c_1d (fftSize, time, bins, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (fftSize, bins, time, FFTW_ESTIMATE);
    }

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        throw std::bad_alloc();
    }

    for (int i = 0; i < fftSize; ++i)
        time[i] = 0.0f;

    for (int k = 0; k <= fftSize / 2; ++k)
        spectrum[k] = {};
}

RealFft::~RealFft()
{
    release();
}

void RealFft::release() noexcept
{
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (asPlan (forwardPlan));

    if (inversePlan != nullptr)
        fftwf_destroy_plan (asPlan (inversePlan));

    forwardPlan = nullptr;
    inversePlan = nullptr;
    fftwf_free (time);
    fftwf_free (spectrum);
    time = nullptr;
    spectrum = nullptr;
}

void RealFft::forward() noexcept
{
    fftwf_execute (asPlan (forwardPlan));
}

void RealFft::inverse() noexcept
{
    fftwf_execute (asPlan (inversePlan));
}
