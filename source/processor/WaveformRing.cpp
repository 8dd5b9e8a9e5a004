/*
 * Implements the waveform ring for one writer and one reader. reset allocates and zeroes it,
 * pushChannelMean appends block means on the audio thread, and popSample takes one sample on the
 * reader's side. count is the only value both sides share.
 */
#include "WaveformRing.h"

#include <algorithm>

void WaveformRing::reset()
{
    // Reallocates only when the size differs, so later resets reuse the memory that an editor may
    // still be reading.
    if (samples.size() != static_cast<size_t> (ringSize))
        samples = std::vector<std::atomic<float>> (static_cast<size_t> (ringSize));

    for (auto& sample : samples)
        sample.store (0.0f, std::memory_order_relaxed);

    readIndex = 0;
    writeIndex = 0;
    count = 0;
}

void WaveformRing::pushChannelMean (const juce::AudioBuffer<float>& block) noexcept
{
    const auto ringLength = size();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    // Before the first reset there is nowhere to write.
    if (ringLength == 0 || numSamples <= 0)
        return;

    auto write = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            sum += block.getReadPointer (c)[i];

        // Relaxed: the count update below publishes the samples to the reader.
        samples[static_cast<size_t> (write)].store (sum / static_cast<float> (numChannels), std::memory_order_relaxed);

        if (++write == ringLength)
            write = 0;
    }

    writeIndex.store (write, std::memory_order_relaxed);

    // A block longer than the ring has overwritten its own start, so it adds at most ringSize:
    // 5000 samples add 4096.
    const auto added = std::min (numSamples, ringLength);
    auto unread = count.load();

    // This loops because the reader may lower count between the load and the swap. The new value
    // is capped at the ring length, so count never exceeds it.
    while (! count.compare_exchange_weak (unread, std::min (ringLength, unread + added)))
    {
    }
}

float WaveformRing::popSample() noexcept
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    const auto value = samples[static_cast<size_t> (read)].load (std::memory_order_relaxed);

    readIndex.store (read + 1 == size() ? 0 : read + 1, std::memory_order_relaxed);

    count.fetch_sub (1);
    return value;
}
