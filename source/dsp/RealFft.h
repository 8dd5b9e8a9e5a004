#pragma once

#include <complex>

/** A real transform of one power-of-two size through FFTW (single precision), with its own aligned buffers.

    FFTW's planner keeps process-wide state, and a host may use the same shared library: every plan is made
    and destroyed only by this class, at construction and destruction (never on the audio thread), with FFTW's
    planner lock installed first so that the host's own planning and ours never overlap. Running a plan is
    thread-safe and allocates nothing. Plans are estimated, not measured: the same plan on every run and
    machine, so results repeat bit for bit, and no timing runs inside the host's activation.
*/
class RealFft
{
public:
    /** Allocates both buffers and plans both directions. size is a power of two of at least 2. */
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const noexcept { return fftSize; }

    /** size samples, the input of forward() and the output of inverse(). */
    float* timeData() noexcept { return time; }

    /** Bins 0 to size / 2, the output of forward() and the input of inverse(). */
    std::complex<float>* bins() noexcept { return spectrum; }

    /** Time data to bins, unnormalised. */
    void forward() noexcept;

    /** Bins to time data, unnormalised: a forward and an inverse transform scale by size. Overwrites the bins. */
    void inverse() noexcept;

private:
    void release() noexcept;

    int fftSize;
    float* time = nullptr;
    std::complex<float>* spectrum = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
