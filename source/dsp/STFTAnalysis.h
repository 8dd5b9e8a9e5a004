#pragma once

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <memory>
#include <vector>

/** The analysis stage of the STFT: gathers one frame per channel, windows it and transforms it. */
struct STFTAnalysis
{
    using FrameCallback = std::function<void (std::vector<std::vector<float>>*)>;

    /** Sizes the stage for fftSize and numChannels; rebuilds the per-channel buffers only when the channel
        count changes. Restarts the frame at writePosition 0. Allocates. */
    void prepare (int newFftSize, float newOverlap, int newNumChannels);

    /** Stores one sample of every channel (numChannels floats). When the buffer was full, the frame is
        transformed and handed to onFrame first, inside this call. */
    void pushSample (const float* frame) noexcept;

    float inputScale = 1.0f;
    int numChannels = -1;
    std::vector<std::vector<float>> inputBuffers;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    int writePosition = 0;
    std::vector<float> window;
    std::vector<float> sampleFrame;
    std::vector<std::vector<float>> spectra;
    std::unique_ptr<juce::dsp::FFT> fft;
    FrameCallback onFrame;
};
