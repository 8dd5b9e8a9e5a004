#include "STFTProcessor.h"

#include <algorithm>
#include <cmath>

template <typename FloatType>
STFTProcessor<FloatType>::STFTProcessor (int historyLengthToUse, int delayToUse)
    : historyLength (historyLengthToUse),
      delay (delayToUse)
{
}

template <typename FloatType>
STFTProcessor<FloatType>::~STFTProcessor() = default;

template <typename FloatType>
void STFTProcessor<FloatType>::prepare (int fftSize, float overlap, int numChannelsToUse, int maxBlockSize)
{
    numChannels = numChannelsToUse;

    const auto numBins = fftSize / 2 + 1;

    // Some hosts activate a plug-in from their audio thread, again and again with the same set-up: then the
    // buffers already have their sizes and are cleared in place, so that such a preparation allocates nothing.
    if (history != nullptr && history->numChannels == numChannels && history->numBins() == numBins)
        history->clear();
    else
        history = std::make_unique<SpectralHistory> (numChannels, historyLength, numBins);

    // Room for one block on top of what a frame can leave queued, so a block within maxBlockSize never overfills.
    const auto capacity = static_cast<int> (static_cast<float> (std::max (fftSize, maxBlockSize))
                                            + static_cast<float> (fftSize) * overlap);

    if (outputRing == nullptr || outputRing->numChannels != numChannels || outputRing->capacity() != capacity)
        outputRing = std::make_unique<SampleFrameRing> (numChannels, capacity);

    synthesis.prepare (fftSize, overlap, numChannels);

    // Output and analysis both start a hop in: queued silence and a half-filled first frame of zeros.
    outputRing->reset();
    outputRing->pushSilence (static_cast<int> (std::ceil (static_cast<float> (fftSize) * (1.0f - overlap))));

    analysis.onFrame = [this] (STFTAnalysis::Transforms& transforms) { processFrameCallback (transforms); };
    analysis.prepare (fftSize, overlap, numChannels);
    analysis.push (nullptr, 0, static_cast<int> (std::ceil (static_cast<float> (fftSize) * overlap)));
}

template <typename FloatType>
int STFTProcessor<FloatType>::process (float* const* channels, int numBufferChannels, int numSamples) noexcept
{
    analysis.push (channels, numBufferChannels, numSamples);

    auto& ring = *outputRing;
    const auto writable = std::min (ring.numChannels, numBufferChannels);
    const auto missing = std::max (0, numSamples - ring.count);

    for (int c = 0; c < writable; ++c)
        std::fill (channels[c], channels[c] + missing, 0.0f);

    ring.pop (channels, writable, missing, numSamples - missing);
    return missing;
}

template <typename FloatType>
void STFTProcessor<FloatType>::processFrameCallback (STFTAnalysis::Transforms& transforms) noexcept
{
    if (++history->index == history->historyLength())
        history->index = 0;

    auto& newest = history->frames[static_cast<size_t> (history->index)];
    const auto numChannelsToStore = std::min (history->numChannels, static_cast<int> (transforms.size()));

    for (int c = 0; c < numChannelsToStore; ++c)
    {
        auto& frame = newest[static_cast<size_t> (c)];
        const auto* x = transforms[static_cast<size_t> (c)]->bins();

        for (int k = 0; k < frame.numBins; ++k)
        {
            const auto re = x[k].real();
            const auto im = x[k].imag();
            const auto magnitude = std::sqrt (im * im + re * re);
            frame.magnitude[static_cast<size_t> (k)] = magnitude;
            frame.phasor[static_cast<size_t> (k)] = magnitude > 0.0f ? x[k] / magnitude : std::complex<float> (1.0f);
        }
    }

    processFrame();

    synthesis.synthesise (history->getFrames (delay), *outputRing);
}

template class STFTProcessor<float>;
