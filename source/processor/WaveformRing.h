#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** A ring of mono samples (the mean over the channels) from the audio thread to the waveform view.

    The writer never looks at readIndex and the reader never looks at writeIndex: count alone tells the
    reader how much is there. Both threads change count, so it is changed only by atomic read-modify-write.
    The samples themselves are atomics too: after an overrun the writer may overwrite the very sample the
    reader is taking, and that must be a race-free (if stale) read rather than undefined behaviour.
*/
class WaveformRing
{
public:
    static constexpr int ringSize = 4096;

    WaveformRing() = default;
    WaveformRing (const WaveformRing&) = delete;
    WaveformRing& operator= (const WaveformRing&) = delete;

    /** While no block is processed: ringSize zeros and cleared indices. Allocates only the first time, so an
        editor still reading the ring never meets freed memory. */
    void reset();

    /** Writer: appends one sample per sample of the block, each the mean over the block's channels. */
    void pushChannelMean (const juce::AudioBuffer<float>& block) noexcept;

    /** Reader: takes the sample at readIndex. Call only while count is positive. */
    float popSample() noexcept;

    int size() const noexcept { return static_cast<int> (samples.size()); }

    std::vector<std::atomic<float>> samples;
    // Atomic because a host may prepare the processor on its audio thread while the editor reads.
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> count { 0 };
};
