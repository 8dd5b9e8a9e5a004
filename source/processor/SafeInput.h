#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host may hand over any value a float can hold. The analysis squares spectral magnitudes that grow with the
// FFT size, so a finite but huge sample (1e30) would overflow into inf and then NaN, and a NaN or inf sample
// would spread through the whole window and the network's memory.
namespace SafeInput
{
    // 120 dB above full scale: far beyond any real signal, yet the squared magnitudes of the largest FFT (8192)
    // and every feature derived from them stay many orders of magnitude below float's limit.
    inline constexpr float largestSample = 1.0e6f;

    // The sample unchanged within +-largestSample; a larger finite one clamped to it; NaN or inf as silence.
    float sanitise (float sample) noexcept;

    // Applies sanitise to the first numChannels channels (at most the buffer's) in place.
    void sanitise (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
}
