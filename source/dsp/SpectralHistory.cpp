/*
 * Keeps a circular history of per-channel spectra. The frames are allocated once at construction
 * and reset in place by clear, and getFrames counts backwards from the newest entry.
 */
#include "SpectralHistory.h"

#include <algorithm>
#include <cstddef>

SpectralHistory::SpectralHistory (int numChannelsToUse, int historyLength, int numBins)
    : numChannels (numChannelsToUse)
{
    frames.resize (static_cast<std::size_t> (historyLength));

    for (auto& entry : frames)
    {
        entry.resize (static_cast<std::size_t> (numChannels));

        for (auto& frame : entry)
        {
            frame.magnitude.assign (static_cast<std::size_t> (numBins), 0.0f);
            // Magnitude 0 with phasor 1 makes any entry not yet written resynthesise to silence.
            frame.phasor.assign (static_cast<std::size_t> (numBins), 1.0f);
            frame.numBins = numBins;
        }
    }
}

void SpectralHistory::clear() noexcept
{
    for (auto& entry : frames)
    {
        for (auto& frame : entry)
        {
            std::fill (frame.magnitude.begin(), frame.magnitude.end(), 0.0f);
            std::fill (frame.phasor.begin(), frame.phasor.end(), std::complex<float> (1.0f));
        }
    }

    // With index back at 0, the frame callback's advance-then-write stores the first new frame in
    // entry 1.
    index = 0;
}

std::vector<SpectralFrame>& SpectralHistory::getFrames (int framesBack) noexcept
{
    // Example: length 4, index 1 and framesBack 3 give -2, which wraps once to entry 2.
    auto entry = index - framesBack;

    if (entry < 0)
        entry += historyLength();

    return frames[static_cast<std::size_t> (entry)];
}
