/*
 * Implements the fixed-capacity multichannel queue with only a write index and a count. push and
 * pushSilence write at writeIndex and raise count; pop reads from count slots behind it and lowers
 * count. Capacity is set at construction to at least 1 slot, so the modulo arithmetic never
 * divides by zero.
 */
#include "SampleFrameRing.h"

#include <algorithm>

SampleFrameRing::SampleFrameRing (int numChannelsToUse, int capacityToUse)
    : numChannels (numChannelsToUse),
      channels (static_cast<size_t> (numChannelsToUse),
                std::vector<float> (static_cast<size_t> (std::max (1, capacityToUse)), 0.0f))
{
}

void SampleFrameRing::reset() noexcept
{
    for (auto& channel : channels)
        std::fill (channel.begin(), channel.end(), 0.0f);

    writeIndex = 0;
    count = 0;
}

void SampleFrameRing::push (const std::vector<std::vector<float>>& source, int n) noexcept
{
    const auto size = capacity();

    // Only a host that breaks its announced block size pushes more than the whole ring; its oldest samples go.
    const auto skipped = std::max (0, n - size);
    const auto kept = n - skipped;
    // Example: capacity 100, writeIndex 10 and n 130 skip 30 samples and keep 100. Writing starts
    // at slot 40 and wraps after 60.
    const auto start = (writeIndex + skipped) % size;
    const auto beforeWrap = std::min (kept, size - start);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* from = source[static_cast<size_t> (c)].data() + skipped;
        auto* to = channels[static_cast<size_t> (c)].data();
        std::copy (from, from + beforeWrap, to + start);
        std::copy (from + beforeWrap, from + kept, to);
    }

    writeIndex = (start + kept) % size;
    // count grows by all n, skipped samples included, which is why pop must fold a slot below the
    // ring back inside.
    count += n;
}

void SampleFrameRing::pushSilence (int n) noexcept
{
    const auto size = capacity();

    // Only up to capacity slots need zeroing; writeIndex still advances by the full n.
    for (int i = 0; i < std::min (n, size); ++i)
    {
        for (auto& channel : channels)
            channel[static_cast<size_t> ((writeIndex + i) % size)] = 0.0f;
    }

    writeIndex = (writeIndex + n) % size;
    count += n;
}

void SampleFrameRing::pop (float* const* destination, int numDestinations, int startSample, int n) noexcept
{
    const auto size = capacity();
    // Example: writeIndex 10, count 30 and capacity 100 give -20, which is folded to slot 80.
    // Reading then runs from 80 to 99 and continues from 0.
    auto slot = writeIndex - count;

    // count can exceed the capacity after an over-long block; the slot must still lie inside the ring.
    if (slot < 0)
    {
        slot %= size;

        if (slot < 0)
            slot += size;
    }

    for (int done = 0; done < n;)
    {
        const auto run = std::min (n - done, size - slot);

        for (int c = 0; c < numDestinations; ++c)
        {
            const auto* from = channels[static_cast<size_t> (c)].data() + slot;
            std::copy (from, from + run, destination[c] + startSample + done);
        }

        done += run;
        // Once the first run has reached the end of the ring, reading continues from slot 0.
        slot = 0;
    }

    count -= n;
}
