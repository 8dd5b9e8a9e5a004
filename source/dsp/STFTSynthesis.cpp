/*
 * Turns each channel's stored magnitude and phasor spectrum back into samples. Each channel goes
 * through the one shared inverse transform, and the result is weighted by outputWindow and added
 * into that channel's accumulator. After all channels, the first hopSize accumulator samples are
 * complete and are pushed to the ring. The rest is shifted forward and padded with zeros for the
 * next frame. prepare must run before synthesise.
 */
#include "STFTSynthesis.h"

#include "STFTWindow.h"

#include <algorithm>

void STFTSynthesis::prepare (int newFftSize, float newOverlap, int newNumChannels)
{
    // The fft != nullptr test makes the first preparation build everything, even when the fields
    // happen to equal their defaults.
    const auto sameShape = newFftSize == fftSize && newOverlap == overlap && newNumChannels == numChannels && fft != nullptr;

    if (numChannels != newNumChannels)
    {
        numChannels = newNumChannels;
        accumulators.clear();
        accumulators.resize (static_cast<size_t> (numChannels));
    }

    // Every preparation starts from silence: the unfinished tail of the audio before must not come out.
    for (auto& accumulator : accumulators)
        accumulator.assign (static_cast<size_t> (newFftSize), 0.0f);

    if (sameShape)
        return;

    fftSize = newFftSize;
    overlap = newOverlap;
    hopSize = hopSizeFor (fftSize, overlap);
    overlapSize = overlapSizeFor (fftSize, overlap);
    fft = std::make_unique<RealFft> (fftSize);

    const auto windowSum = makeSqrtHannWindow (window, fftSize);
    // Overlap-added squared square-root Hann windows sum to 1 / (2 × (1 − overlap)), which the
    // second factor undoes. With overlap 0.5 that factor is 1, leaving the 2 / windowSum that
    // cancels the analysis input scale.
    outputScale = (2.0f / windowSum) / ((1.0f - overlap) + (1.0f - overlap));

    const auto inverseScale = outputScale * static_cast<float> (fftSize);
    outputWindow.resize (window.size());

    for (size_t i = 0; i < window.size(); ++i)
        outputWindow[i] = window[i] / inverseScale;
}

void STFTSynthesis::synthesise (const std::vector<SpectralFrame>& entry, SampleFrameRing& ring) noexcept
{
    const auto numChannelsToRebuild = std::min (numChannels, static_cast<int> (entry.size()));
    const auto numBins = fftSize / 2 + 1;
    auto* bins = fft->bins();
    const auto* y = fft->timeData();

    // Accumulators of channels beyond the entry's size get no new frame, but they are still pushed
    // and shifted below.
    for (int c = 0; c < numChannelsToRebuild; ++c)
    {
        const auto& frame = entry[static_cast<size_t> (c)];
        auto* accumulator = accumulators[static_cast<size_t> (c)].data();

        // The gate only scales magnitudes, so the bin is its stored phase direction times the magnitude.
        for (int k = 0; k < numBins; ++k)
            bins[k] = frame.phasor[static_cast<size_t> (k)] * frame.magnitude[static_cast<size_t> (k)];

        fft->inverse();

        for (int i = 0; i < fftSize; ++i)
            accumulator[i] += y[i] * outputWindow[static_cast<size_t> (i)];
    }

    ring.push (accumulators, hopSize);

    for (auto& accumulator : accumulators)
    {
        // Keeps the overlapSize samples that later frames still add into, and zeroes the room the
        // next frame fills.
        std::copy (accumulator.begin() + hopSize, accumulator.begin() + hopSize + overlapSize, accumulator.begin());
        std::fill (accumulator.begin() + overlapSize, accumulator.end(), 0.0f);
    }
}
