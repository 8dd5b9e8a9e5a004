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
    history = std::make_unique<SpectralHistory> (numChannels, historyLength, numBins);

    // Room for one block on top of what a frame can leave queued, so a block within maxBlockSize never overfills.
    const auto capacity = static_cast<int> (static_cast<float> (std::max (fftSize, maxBlockSize))
                                            + static_cast<float> (fftSize) * overlap);
    outputRing = std::make_unique<SampleFrameRing> (numChannels, capacity);

    synthesis.prepare (fftSize, overlap, numChannels);

    outputRing->reset();
    const std::vector<float> silence (static_cast<size_t> (numChannels), 0.0f);

    for (int pushed = 0; static_cast<float> (pushed) < static_cast<float> (fftSize) * (1.0f - overlap); ++pushed)
        outputRing->push (silence.data());

    analysis.onFrame = [this] (std::vector<std::vector<float>>* spectra) { processFrameCallback (spectra); };
    analysis.prepare (fftSize, overlap, numChannels);

    for (int calls = 0; static_cast<float> (calls) < static_cast<float> (fftSize) * overlap; ++calls)
        analysis.pushSample (silence.data());
}

template <typename FloatType>
void STFTProcessor<FloatType>::processFrameCallback (std::vector<std::vector<float>>* analysisSpectra) noexcept
{
    if (++history->index == history->historyLength())
        history->index = 0;

    auto& newest = history->frames[static_cast<size_t> (history->index)];
    const auto numChannelsToStore = std::min (history->numChannels, static_cast<int> (analysisSpectra->size()));

    for (int c = 0; c < numChannelsToStore; ++c)
    {
        auto& frame = newest[static_cast<size_t> (c)];
        const auto& x = (*analysisSpectra)[static_cast<size_t> (c)];

        for (int k = 0; k < frame.numBins; ++k)
        {
            const auto re = x[static_cast<size_t> (2 * k)];
            const auto im = x[static_cast<size_t> (2 * k + 1)];
            frame.magnitude[static_cast<size_t> (k)] = std::sqrt (im * im + re * re);
            frame.phase[static_cast<size_t> (k)] = std::atan2 (im, re);
        }
    }

    processFrame();

    synthesis.synthesise (history->getFrames (delay), *outputRing);
}

template class STFTProcessor<float>;
