#include "SpectralHistory.h"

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
            frame.phasor.assign (static_cast<std::size_t> (numBins), 1.0f);
            frame.numBins = numBins;
        }
    }
}

std::vector<SpectralFrame>& SpectralHistory::getFrames (int framesBack) noexcept
{
    auto entry = index - framesBack;

    if (entry < 0)
        entry += historyLength();

    return frames[static_cast<std::size_t> (entry)];
}
