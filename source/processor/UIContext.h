#pragma once

#include "FrameFifo.h"
#include "UserSettings.h"
#include "WaveformRing.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace juce
{
class AudioProcessorValueTreeState;
}

/** Everything the audio side hands to the editor, plus the per-user settings store.

    The audio thread only pushes into the rings and stores the energies; it never waits for the editor.
    The feeds get their memory here, on the thread that creates the plug-in, because some hosts make the
    first activation from their audio thread while an editor is already reading.
*/
struct UIContext
{
    static constexpr int spectrumSlots = 10;
    static constexpr int gainMaskSlots = 5;

    UIContext();
    ~UIContext();

    /** Empties every feed; allocates only the first time. Only on the thread that reads the feeds, or while
        no editor exists. */
    void emptyFeeds();

    UIContext (const UIContext&) = delete;
    UIContext& operator= (const UIContext&) = delete;

    FrameFifo inputSpectrum;
    FrameFifo outputSpectrum;
    FrameFifo reductionSpectrum;
    FrameFifo gainMask;
    WaveformRing inputWaveform;
    WaveformRing outputWaveform;
    std::atomic<float> inputEnergy { 0.0f };
    std::atomic<float> outputEnergy { 0.0f };
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    UserSettings settings;
    // Atomic because a host may prepare the processor on its audio thread while the editor reads them.
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> fftSize { 2048.0f };
    std::atomic<int> latency { 0 };
};
