#pragma once

#include "RealFft.h"

#include <functional>
#include <memory>
#include <vector>

/** The analysis stage of the STFT: gathers one frame per channel, windows it and transforms it. */
struct STFTAnalysis
{
    using Transforms = std::vector<std::unique_ptr<RealFft>>;
    using FrameCallback = std::function<void (Transforms&)>;

    /** Sizes the stage for fftSize and numChannels; rebuilds the per-channel buffers only when the channel
        count changes. Restarts the frame at writePosition 0. Allocates. */
    void prepare (int newFftSize, float newOverlap, int newNumChannels);

    /** Stores numSamples samples of every channel: channel c from input[c] for c below numInputs (at most
        numChannels), silence for the others. Whenever a sample arrives while the buffer is full, the frame
        is first transformed and handed to onFrame, inside this call. */
    void push (const float* const* input, int numInputs, int numSamples) noexcept;

    float inputScale = 1.0f;
    int numChannels = -1;
    std::vector<std::vector<float>> inputBuffers;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    int writePosition = 0;
    std::vector<float> window;

    /** One per channel: the newest frame's spectrum stays in channel c's transform until the next frame. */
    Transforms transforms;
    FrameCallback onFrame;

private:
    void transformFrame() noexcept;
};
