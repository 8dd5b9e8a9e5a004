#pragma once

#include "RealFft.h"
#include "SampleFrameRing.h"
#include "SpectralHistory.h"

#include <memory>
#include <vector>

/** The synthesis stage of the STFT: rebuilds one frame per channel from magnitudes and phases, inverse
    transforms it and overlap-adds it, queuing the finished hopSize samples. */
struct STFTSynthesis
{
    /** Sizes the stage for fftSize and numChannels and clears the overlap-add accumulators, so that a new
        preparation starts from silence. Allocates. */
    void prepare (int newFftSize, float newOverlap, int newNumChannels);

    /** Resynthesises one history entry (one SpectralFrame per channel) and pushes hopSize samples into ring. */
    void synthesise (const std::vector<SpectralFrame>& entry, SampleFrameRing& ring) noexcept;

    float outputScale = 1.0f;
    std::vector<std::vector<float>> accumulators;
    int numChannels = -1;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    std::vector<float> window;

    /** window / (outputScale × fftSize): the output scale with the 1 / fftSize that the inverse transform
        leaves out folded in. */
    std::vector<float> outputWindow;

    /** Shared by the channels, which are rebuilt one after another. */
    std::unique_ptr<RealFft> fft;
};
