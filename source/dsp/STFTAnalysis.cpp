/*
 * Gathers each channel's input into a frame buffer, scaled by inputScale. Once a full frame meets
 * more input, it windows and forward-transforms every channel and hands the transforms to onFrame.
 * After each frame the last overlapSize samples slide to the front, so consecutive frames share
 * them and a new frame needs only hopSize fresh samples. prepare must run before push, because it
 * sizes the buffers, transforms and window that push reads.
 */
#include "STFTAnalysis.h"

#include "STFTWindow.h"

#include <algorithm>

void STFTAnalysis::prepare (int newFftSize, float newOverlap, int newNumChannels)
{
    // The same set-up again keeps transforms and window; the frame restarts all the same.
    const auto sameShape = newFftSize == fftSize && newOverlap == overlap && newNumChannels == numChannels;

    if (numChannels != newNumChannels)
    {
        numChannels = newNumChannels;
        inputBuffers.clear();
        inputBuffers.resize (static_cast<size_t> (numChannels));
    }

    for (auto& buffer : inputBuffers)
        buffer.resize (static_cast<size_t> (newFftSize));

    fftSize = newFftSize;
    overlap = newOverlap;
    // Example: fftSize 1024 with overlap 0.5 gives hopSize 512 and overlapSize 512.
    hopSize = hopSizeFor (fftSize, overlap);
    overlapSize = overlapSizeFor (fftSize, overlap);

    if (! sameShape)
    {
        // Transforms and window are rebuilt only on a shape change; inputBuffers were already
        // resized above either way.
        transforms.clear();

        for (int c = 0; c < numChannels; ++c)
            transforms.push_back (std::make_unique<RealFft> (fftSize));

        inputScale = 2.0f / makeSqrtHannWindow (window, fftSize);
    }

    writePosition = 0;
}

void STFTAnalysis::push (const float* const* input, int numInputs, int numSamples) noexcept
{
    const auto present = std::min (numInputs, numChannels);

    for (int done = 0; done < numSamples;)
    {
        // A full frame is transformed only when the next sample arrives, not when it fills. The
        // sample that completes a frame therefore never triggers it within the same push.
        if (writePosition == fftSize)
            transformFrame();

        const auto run = std::min (numSamples - done, fftSize - writePosition);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* to = inputBuffers[static_cast<size_t> (c)].data() + writePosition;

            // Channels from numInputs on take zeros and input is never read for them, so push
            // (nullptr, 0, n) feeds n zeros.
            if (c < present)
            {
                const auto* from = input[c] + done;

                for (int i = 0; i < run; ++i)
                    to[i] = inputScale * from[i];
            }
            else
            {
                std::fill (to, to + run, 0.0f);
            }
        }

        writePosition += run;
        done += run;
    }
}

void STFTAnalysis::transformFrame() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* frame = inputBuffers[static_cast<size_t> (c)].data();
        auto& transform = *transforms[static_cast<size_t> (c)];
        auto* x = transform.timeData();

        for (int i = 0; i < fftSize; ++i)
            x[i] = frame[i] * window[static_cast<size_t> (i)];

        transform.forward();
    }

    if (onFrame)
        onFrame (transforms);

    for (auto& frame : inputBuffers)
        std::copy (frame.begin() + hopSize, frame.begin() + hopSize + overlapSize, frame.begin());

    // Writing resumes after the kept overlap, so the next frame fires once hopSize more samples
    // have arrived.
    writePosition = overlapSize;
}
