#pragma once

#include "SpectrumLayout.h"

#include <atomic>
#include <vector>

/** Single-producer, single-consumer ring of equal-length spectral frames (the mask's bins of the spectrum).

    The writer is the audio thread, the reader the editor's timer on the main thread. One slot always
    stays free, so a ring of N slots holds at most N - 1 frames; a push into a fuller ring is dropped.
*/
class FrameFifo
{
public:
    static constexpr int frameLength = SpectrumLayout::maskBins;

    FrameFifo() = default;
    FrameFifo (const FrameFifo&) = delete;
    FrameFifo& operator= (const FrameFifo&) = delete;

    /** Main thread only, never while the writer runs: allocates. numSlots must be at least 1. */
    void reset (int numSlots);

    /** Writer: copies the first frameLength floats of the frame, or drops it when fewer than two slots are free. */
    void push (const std::vector<float>& frame) noexcept;

    /** Reader: copies the oldest frame (frameLength floats) to destination; false when nothing is pending. */
    bool pop (float* destination) noexcept;

    /** Reader: forgets every pending frame by catching up with the writer. Safe while the writer runs. */
    void clear() noexcept;

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<std::vector<float>> slots;
};
