#pragma once

#include "SampleFrameRing.h"
#include "SpectralHistory.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** The synthesis stage of the STFT: rebuilds one frame per channel from magnitudes and phases, inverse
    transforms it and overlap-adds it, queuing the finished hopSize samples. */
struct STFTSynthesis
{
    /** Sizes the stage for fftSize and numChannels and clears the overlap-add accumulators, so that a new
        preparation starts from silence. Allocates. */
    void prepare (int newFftSize, float newOverlap, int newNumChannels);

    /** Resynthesises one history entry (one SpectralFrame per channel) and pushes hopSize frames into ring. */
    void synthesise (const std::vector<SpectralFrame>& entry, SampleFrameRing& ring) noexcept;

    float outputScale = 1.0f;
    std::vector<std::vector<float>> accumulators;
    std::vector<std::vector<float>> spectra;
    int numChannels = -1;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    std::vector<float> sampleFrame;
    std::vector<float> window;
    std::unique_ptr<juce::dsp::FFT> fft;
};
