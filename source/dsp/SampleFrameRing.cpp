#include "SampleFrameRing.h"

#include <algorithm>

SampleFrameRing::SampleFrameRing (int numChannelsToUse, int capacityToUse)
    : numChannels (numChannelsToUse),
      frames (static_cast<size_t> (std::max (1, capacityToUse)),
              std::vector<float> (static_cast<size_t> (numChannelsToUse), 0.0f))
{
}

void SampleFrameRing::reset() noexcept
{
    for (auto& frame : frames)
        std::fill (frame.begin(), frame.end(), 0.0f);

    writeIndex = 0;
    count = 0;
}

void SampleFrameRing::push (const float* frame) noexcept
{
    // A loop, not a library copy: a frame is one or two floats, pushed once per sample.
    auto* slot = frames[static_cast<size_t> (writeIndex)].data();

    for (int c = 0; c < numChannels; ++c)
        slot[c] = frame[c];

    if (++writeIndex == capacity())
        writeIndex = 0;

    ++count;
}

const std::vector<float>& SampleFrameRing::popOldest() noexcept
{
    auto slot = writeIndex - count;

    if (slot < 0)
        slot += capacity();

    // count can exceed the capacity after an over-long block; the slot must still lie inside the ring.
    // Only then is a division needed, which would otherwise be paid on every output sample.
    if (slot < 0)
    {
        slot %= capacity();

        if (slot < 0)
            slot += capacity();
    }

    --count;
    return frames[static_cast<size_t> (slot)];
}
