#include "STFTAnalysis.h"

#include "STFTWindow.h"

#include <algorithm>
#include <cmath>

void STFTAnalysis::prepare (int newFftSize, float newOverlap, int newNumChannels)
{
    if (numChannels != newNumChannels)
    {
        numChannels = newNumChannels;
        inputBuffers.clear();
        spectra.clear();
        inputBuffers.resize (static_cast<size_t> (numChannels));
        spectra.resize (static_cast<size_t> (numChannels));
        sampleFrame.resize (static_cast<size_t> (numChannels));
    }

    for (auto& buffer : inputBuffers)
        buffer.resize (static_cast<size_t> (newFftSize));

    for (auto& spectrum : spectra)
        spectrum.resize (2 * static_cast<size_t> (newFftSize));

    fftSize = newFftSize;
    overlap = newOverlap;
    hopSize = hopSizeFor (fftSize, overlap);
    overlapSize = overlapSizeFor (fftSize, overlap);
    fft = makeFft (fftSize);
    inputScale = 2.0f / makeSqrtHannWindow (window, fftSize);
    writePosition = 0;
}

void STFTAnalysis::pushSample (const float* frame) noexcept
{
    if (writePosition == fftSize)
    {
        const auto frameSize = static_cast<size_t> (fftSize);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* input = inputBuffers[static_cast<size_t> (c)].data();
            auto* x = spectra[static_cast<size_t> (c)].data();

            // The windowed frame fills the first half; the transform's upper half starts as zeros.
            for (size_t i = 0; i < frameSize; ++i)
                x[i] = input[i] * window[i];

            std::fill (x + frameSize, x + 2 * frameSize, 0.0f);
            fft->performRealOnlyForwardTransform (x, false);
        }

        if (onFrame)
            onFrame (&spectra);

        for (auto& input : inputBuffers)
            std::copy (input.begin() + hopSize, input.begin() + hopSize + overlapSize, input.begin());

        writePosition = overlapSize;
    }

    for (int c = 0; c < numChannels; ++c)
        inputBuffers[static_cast<size_t> (c)][static_cast<size_t> (writePosition)] = inputScale * frame[c];

    ++writePosition;
}
