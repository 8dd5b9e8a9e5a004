/*
 * Makes host input safe for the analysis. A sample within plus or minus largestSample passes
 * unchanged. The buffer overload applies that test to each sample, in place, over the leading
 * channels.
 */
#include "SafeInput.h"

#include <cmath>

namespace SafeInput
{
    float sanitise (float sample) noexcept
    {
        // NaN fails this comparison, so the common case costs one test.
        if (std::abs (sample) <= largestSample)
            return sample;

        if (! std::isfinite (sample))
            return 0.0f;

        // Example: 2e6 becomes 1e6 and -2e6 becomes -1e6; infinities were already turned into 0
        // above.
        return std::copysign (largestSample, sample);
    }

    void sanitise (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        const auto channels = juce::jmin (numChannels, buffer.getNumChannels());

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = sanitise (samples[i]);
        }
    }
}
