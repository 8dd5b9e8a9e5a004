#pragma once

#include <complex>
#include <vector>

/** One channel's spectrum, bins 0 (DC) to fftSize / 2 (Nyquist): linear magnitudes, and each bin's phase as
    a unit complex number (the bin divided by its magnitude; 1 for an empty bin), so that resynthesis is a
    multiplication rather than a cosine and a sine. */
struct SpectralFrame
{
    std::vector<float> magnitude;
    std::vector<std::complex<float>> phasor;
    int numBins = 0;
};

/** The last historyLength frames of every channel; index is the entry that holds the newest frame. */
struct SpectralHistory
{
    SpectralHistory (int numChannels, int historyLength, int numBins);

    /** The entry framesBack frames behind the newest (0 is the newest). framesBack must be below the length. */
    std::vector<SpectralFrame>& getFrames (int framesBack) noexcept;

    int historyLength() const noexcept { return static_cast<int> (frames.size()); }
    int numBins() const noexcept { return frames.empty() || frames.front().empty() ? 0 : frames.front().front().numBins; }

    /** Every frame as a new history holds it (magnitudes 0, phasors 1) and the newest entry back at 0. */
    void clear() noexcept;

    int numChannels = 0;
    std::vector<std::vector<SpectralFrame>> frames;
    int index = 0;
};
