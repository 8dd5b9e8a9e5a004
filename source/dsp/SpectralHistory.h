#pragma once

#include <vector>

/** One channel's spectrum: linear magnitudes and phases in radians, bins 0 (DC) to fftSize / 2 (Nyquist). */
struct SpectralFrame
{
    std::vector<float> magnitude;
    std::vector<float> phase;
    int numBins = 0;
};

/** The last historyLength frames of every channel; index is the entry that holds the newest frame. */
struct SpectralHistory
{
    SpectralHistory (int numChannels, int historyLength, int numBins);

    /** The entry framesBack frames behind the newest (0 is the newest). framesBack must be below the length. */
    std::vector<SpectralFrame>& getFrames (int framesBack) noexcept;

    int historyLength() const noexcept { return static_cast<int> (frames.size()); }

    int numChannels = 0;
    std::vector<std::vector<SpectralFrame>> frames;
    int index = 0;
};
