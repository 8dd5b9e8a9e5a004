#include "STFTSynthesis.h"

#include "STFTWindow.h"

#include <algorithm>
#include <cmath>

void STFTSynthesis::prepare (int newFftSize, float newOverlap, int newNumChannels)
{
    if (numChannels != newNumChannels)
    {
        numChannels = newNumChannels;
        accumulators.clear();
        spectra.clear();
        accumulators.resize (static_cast<size_t> (numChannels));
        spectra.resize (static_cast<size_t> (numChannels));
        sampleFrame.resize (static_cast<size_t> (numChannels));
    }

    // Every preparation starts from silence: the unfinished tail of the audio before must not come out.
    for (auto& accumulator : accumulators)
        accumulator.assign (static_cast<size_t> (newFftSize), 0.0f);

    for (auto& spectrum : spectra)
        spectrum.resize (2 * static_cast<size_t> (newFftSize));

    fftSize = newFftSize;
    overlap = newOverlap;
    hopSize = hopSizeFor (fftSize, overlap);
    overlapSize = overlapSizeFor (fftSize, overlap);
    fft = makeFft (fftSize);

    const auto windowSum = makeSqrtHannWindow (window, fftSize);
    outputScale = (2.0f / windowSum) / ((1.0f - overlap) + (1.0f - overlap));
}

void STFTSynthesis::synthesise (const std::vector<SpectralFrame>& entry, SampleFrameRing& ring) noexcept
{
    const auto numChannelsToRebuild = std::min (numChannels, static_cast<int> (entry.size()));
    const auto halfSize = static_cast<size_t> (fftSize / 2);

    for (int c = 0; c < numChannelsToRebuild; ++c)
    {
        const auto& frame = entry[static_cast<size_t> (c)];
        auto& y = spectra[static_cast<size_t> (c)];
        auto& accumulator = accumulators[static_cast<size_t> (c)];

        for (size_t k = 0; k <= halfSize; ++k)
        {
            y[2 * k] = std::cos (frame.phase[k]) * frame.magnitude[k];
            y[2 * k + 1] = std::sin (frame.phase[k]) * frame.magnitude[k];
        }

        fft->performRealOnlyInverseTransform (y.data());

        for (size_t i = 0; i < static_cast<size_t> (fftSize); ++i)
            accumulator[i] += (y[i] * window[i]) / outputScale;
    }

    for (int i = 0; i < hopSize; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            sampleFrame[static_cast<size_t> (c)] = accumulators[static_cast<size_t> (c)][static_cast<size_t> (i)];

        ring.push (sampleFrame.data());
    }

    for (auto& accumulator : accumulators)
    {
        std::copy (accumulator.begin() + hopSize, accumulator.begin() + hopSize + overlapSize, accumulator.begin());
        std::fill (accumulator.begin() + overlapSize, accumulator.end(), 0.0f);
    }
}
