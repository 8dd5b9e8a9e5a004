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
    std::copy (frame, frame + numChannels, frames[static_cast<size_t> (writeIndex)].begin());

    if (++writeIndex == capacity())
        writeIndex = 0;

    ++count;
}

const std::vector<float>& SampleFrameRing::popOldest() noexcept
{
    // count can exceed the capacity after an over-long block; the slot must still lie inside the ring.
    auto slot = (writeIndex - count) % capacity();

    if (slot < 0)
        slot += capacity();

    --count;
    return frames[static_cast<size_t> (slot)];
}
