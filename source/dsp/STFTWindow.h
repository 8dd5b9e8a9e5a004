#pragma once

#include <vector>

/** Fills window with the square root of the periodic Hann window of fftSize points (as JUCE's Hann table
    of fftSize + 1 points, first fftSize values) and returns S, the sum of the window values. */
float makeSqrtHannWindow (std::vector<float>& window, int fftSize);
