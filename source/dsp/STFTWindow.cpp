#include "STFTWindow.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

float makeSqrtHannWindow (std::vector<float>& window, int fftSize)
{
    // A table of fftSize + 1 points whose first fftSize values form the periodic Hann window, so that the
    // squares of two windows half a frame apart add up to exactly 1.
    const juce::dsp::WindowingFunction<float> hann (static_cast<size_t> (fftSize) + 1,
                                                    juce::dsp::WindowingFunction<float>::hann,
                                                    false);
    std::vector<float> values (static_cast<size_t> (fftSize), 1.0f);
    hann.multiplyWithWindowingTable (values.data(), values.size());

    window.resize (static_cast<size_t> (fftSize));
    auto sum = 0.0f;

    for (size_t i = 0; i < values.size(); ++i)
    {
        window[i] = std::sqrt (values[i]);
        sum += window[i];
    }

    return sum;
}
