#pragma once

#include <vector>

/** Queue of output samples, every channel in step, from the STFT to the block loop.

    There is no read index: the oldest unread sample lies count slots behind writeIndex.
*/
struct SampleFrameRing
{
    SampleFrameRing (int numChannels, int capacity);

    /** Zeroes every slot and empties the ring. */
    void reset() noexcept;

    /** Appends the first n values of each of the numChannels vectors in source. No check for a full ring: a
        push into a full ring replaces the oldest unread samples. */
    void push (const std::vector<std::vector<float>>& source, int n) noexcept;

    /** Appends n zeros to every channel. */
    void pushSilence (int n) noexcept;

    /** Takes the oldest n samples out (n at most count), channel c into destination[c] from startSample on,
        for c below numDestinations (at most numChannels). */
    void pop (float* const* destination, int numDestinations, int startSample, int n) noexcept;

    int capacity() const noexcept { return static_cast<int> (channels.empty() ? 0 : channels.front().size()); }

    int writeIndex = 0;
    int numChannels = 0;
    std::vector<std::vector<float>> channels;
    int count = 0;
};
