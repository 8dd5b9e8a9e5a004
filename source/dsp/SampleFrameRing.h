#pragma once

#include <vector>

/** Queue of output frames, one sample of every channel per frame, from the STFT to the block loop.

    There is no read index: the oldest unread frame lies count slots behind writeIndex.
*/
struct SampleFrameRing
{
    SampleFrameRing (int numChannels, int capacity);

    /** Zeroes every frame and empties the ring. */
    void reset() noexcept;

    /** Copies numChannels values into the next slot. No check for a full ring: a push into a full ring
        replaces the oldest unread frame. */
    void push (const float* frame) noexcept;

    /** Takes the oldest unread frame out. Call only while count is positive. */
    const std::vector<float>& popOldest() noexcept;

    int capacity() const noexcept { return static_cast<int> (frames.size()); }

    int writeIndex = 0;
    int numChannels = 0;
    std::vector<std::vector<float>> frames;
    int count = 0;
};
