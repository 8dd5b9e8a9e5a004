#pragma once

#include <vector>

/** Fills window with the square root of the periodic Hann window of fftSize points (as JUCE's Hann table
    of fftSize + 1 points, first fftSize values) and returns S, the sum of the window values. */
float makeSqrtHannWindow (std::vector<float>& window, int fftSize);

/** The framing both STFT stages share; analysis and synthesis must agree on it sample for sample. */
inline int hopSizeFor (int fftSize, float overlap) noexcept
{
    return static_cast<int> (static_cast<float> (fftSize) * (1.0f - overlap));
}

inline int overlapSizeFor (int fftSize, float overlap) noexcept
{
    return static_cast<int> (static_cast<float> (fftSize) * overlap);
}
