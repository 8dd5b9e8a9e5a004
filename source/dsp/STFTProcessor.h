#pragma once

#include "STFTAnalysis.h"
#include "STFTSynthesis.h"
#include "SampleFrameRing.h"
#include "SpectralHistory.h"

#include <memory>
#include <vector>

/** Streaming short-time Fourier transform, fed one multichannel block at a time.

    Every hopSize samples a frame is analysed into the history, processFrame() may change the stored spectra,
    and the entry delay frames behind the newest is resynthesised into outputRing. With overlap 0.5, delay 3
    and a processFrame that changes nothing, the output is the input delayed by 2.5 × fftSize samples.
    Instantiated for float only.
*/
template <typename FloatType>
class STFTProcessor
{
public:
    STFTProcessor (int historyLengthToUse, int delayToUse);
    virtual ~STFTProcessor();

    STFTProcessor (const STFTProcessor&) = delete;
    STFTProcessor& operator= (const STFTProcessor&) = delete;

    /** Never during a block. Sizes history, output ring and both stages, clears the overlap-add state and
        pre-feeds the analysis with fftSize × overlap zeros. Allocates only what changes size. */
    virtual void prepare (int fftSize, float overlap, int numChannels, int maxBlockSize);

    /** Per-frame hook, audio thread: the newest frame is stored, the delayed one not yet resynthesised. */
    virtual void processFrame() {}

    /** Audio thread: one block of at most maxBlockSize samples, in place. All numSamples samples go into the
        analysis first (channel c from channels[c] below numBufferChannels, silence for analysed channels the
        buffer lacks); then the oldest queued output overwrites channels[c] for c below both counts, with
        leading zeros when fewer samples are queued. Returns the number of those zeros. */
    int process (float* const* channels, int numBufferChannels, int numSamples) noexcept;

    std::unique_ptr<SpectralHistory> history;
    int historyLength;
    int delay;
    int numChannels = -1;
    STFTAnalysis analysis;
    STFTSynthesis synthesis;
    std::unique_ptr<SampleFrameRing> outputRing;

protected:
    void processFrameCallback (STFTAnalysis::Transforms& transforms) noexcept;
};
