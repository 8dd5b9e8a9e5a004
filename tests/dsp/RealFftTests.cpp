/*
 * Checks the real FFT wrapper and the STFT built on it. One test compares forward bins with a
 * direct DFT in double precision and checks that forward followed by inverse scales each sample by
 * the size. The other prepares many STFT instances on several threads while one more thread plans
 * and runs FFTW transforms directly, and requires every transform on both sides to stay exact.
 * impulseError is the shared probe: a stereo impulse through a freshly prepared pass-through STFT,
 * measured against the expected delayed impulse.
 */
#include "RealFft.h"
#include "STFTProcessor.h"

#include <fftw3.h>
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct PassThrough : STFTProcessor<float>
{
    // Keeps the base's frame processing unchanged, so only the transform itself is measured.
    PassThrough() : STFTProcessor<float> (5, 3) {}
};

/** Puts an impulse through a freshly prepared transform and returns the largest distance from the input
    delayed by 2.5 FFT sizes: float rounding when the transforms' plans are sound. */
float impulseError (int fftSize)
{
    PassThrough stft;
    stft.prepare (fftSize, 0.5f, 2, 512);
    // 2.5 FFT sizes, which is 2560 samples for an FFT of 1024.
    const auto latency = fftSize + 3 * fftSize / 2;
    // One more FFT size after the impulse arrives, so the samples after it are checked too.
    const auto length = latency + fftSize;
    std::vector<float> left (static_cast<size_t> (length), 0.0f), right (static_cast<size_t> (length), 0.0f);
    left[0] = 1.0f;
    // A second impulse, offset by 7 and of height -0.5, shows whether timing and scale hold on
    // each channel.
    right[7] = -0.5f;
    auto error = 0.0f;

    for (int start = 0; start < length; start += 512)
    {
        float* block[] = { left.data() + start, right.data() + start };
        stft.process (block, 2, std::min (512, length - start));
    }

    for (int t = 0; t < length; ++t)
    {
        error = std::max (error, std::abs (left[static_cast<size_t> (t)] - (t == latency ? 1.0f : 0.0f)));
        error = std::max (error, std::abs (right[static_cast<size_t> (t)] - (t == latency + 7 ? -0.5f : 0.0f)));
    }

    return error;
}
} // namespace

TEST (RealFft, ForwardMatchesTheDftAndTheRoundTripScalesBySize)
{
    for (const auto size : { 8, 64, 1024, 8192 })
    {
        RealFft fft (size);
        // Seeded by the size, so each size gets its own reproducible input.
        std::mt19937 random (static_cast<unsigned> (size));
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> input (static_cast<size_t> (size));

        for (auto& x : input)
            x = uniform (random);

        std::copy (input.begin(), input.end(), fft.timeData());
        fft.forward();

        // The bins checked are DC, the first, one past the quarter, and Nyquist; for 8 points that
        // is 0, 1, 3 and 4.
        for (const auto k : { 0, 1, size / 4 + 1, size / 2 })
        {
            std::complex<double> expected;

            for (int t = 0; t < size; ++t)
                expected += static_cast<double> (input[static_cast<size_t> (t)])
                            * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * t / size);

            // The tolerance is 1e-4 times the square root of the size, for example 0.0032 for 1024
            // points.
            EXPECT_NEAR (fft.bins()[k].real(), expected.real(), 1e-4 * std::sqrt (size)) << size << " points, bin " << k;
            EXPECT_NEAR (fft.bins()[k].imag(), expected.imag(), 1e-4 * std::sqrt (size)) << size << " points, bin " << k;
        }

        // The inverse is unscaled, so each sample comes back multiplied by the size and is divided
        // by it before comparing.
        fft.inverse();

        for (int t = 0; t < size; ++t)
            ASSERT_NEAR (fft.timeData()[t] / static_cast<float> (size), input[static_cast<size_t> (t)], 1e-5f) << size << " points, sample " << t;
    }
}

TEST (RealFft, InstancesPreparedOnManyThreadsWhileTheHostPlansFftwItselfAllWork)
{
    // As in a host that has loaded the plug-in and uses FFTW on its own threads too: its planning goes
    // straight to the library, with no lock of ours around it.
    ASSERT_LT (impulseError (1024), 1e-5f);

    std::atomic<bool> stop { false };
    std::atomic<int> hostMistakes { 0 };
    std::atomic<int> hostPlans { 0 };

    std::thread host ([&]
    {
        // Runs at least 20 rounds, and keeps going until the preparing threads have finished.
        for (int round = 0; ! stop.load() || round < 20; ++round)
        {
            // Sizes cycle through 16 to 4096 in powers of two.
            const auto size = 16 << (round % 9);
            auto* time = fftwf_alloc_real (static_cast<size_t> (size));
            auto* bins = fftwf_alloc_complex (static_cast<size_t> (size / 2 + 1));
            // Every third round asks FFTW to measure, so its planner times trial transforms
            // instead of only estimating.
            auto plan = fftwf_plan_dft_r2c_1d (size, time, bins, round % 3 == 0 ? FFTW_MEASURE : FFTW_ESTIMATE);

            // An impulse at 0 has every bin equal to 1.
            for (int i = 0; i < size; ++i)
                time[i] = i == 0 ? 1.0f : 0.0f;

            fftwf_execute (plan);

            for (int k = 0; k <= size / 2; ++k)
                if (std::abs (bins[k][0] - 1.0f) > 1e-6f || std::abs (bins[k][1]) > 1e-6f)
                    ++hostMistakes;

            fftwf_destroy_plan (plan);
            fftwf_free (time);
            fftwf_free (bins);
            ++hostPlans;
        }
    });

    constexpr int numThreads = 4;
    constexpr int instancesPerThread = 6;
    std::vector<float> worstError (numThreads, 0.0f);
    std::vector<std::thread> preparers;

    for (int thread = 0; thread < numThreads; ++thread)
        preparers.emplace_back ([thread, &worstError]
        {
            for (int instance = 0; instance < instancesPerThread; ++instance)
            {
                // Sizes run from 1024 to 8192, with each thread starting at a different size.
                const auto fftSize = 1024 << ((thread + instance) % 4);
                // Each thread writes only its own slot, so the vector needs no lock.
                worstError[static_cast<size_t> (thread)] = std::max (worstError[static_cast<size_t> (thread)], impulseError (fftSize));
            }
        });

    for (auto& preparer : preparers)
        preparer.join();

    // Stop is set only after all preparers are joined, so the host thread overlaps every one of
    // them.
    stop = true;
    host.join();

    EXPECT_EQ (hostMistakes.load(), 0);
    EXPECT_GE (hostPlans.load(), 20);

    for (int thread = 0; thread < numThreads; ++thread)
        EXPECT_LT (worstError[static_cast<size_t> (thread)], 1e-5f) << "thread " << thread;
}
