#pragma once

#include "STFTProcessor.h"
#include "SpectrumLayout.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class GainNetwork;
struct UIContext;

/** The spectral gate: per STFT frame, the gain network's mask from the newest frame, shaped by the user's
    controls, applied to the frame three hops older; feeds the editor through the UIContext. */
class FilterProcessor : public STFTProcessor<float>
{
public:
    static constexpr int maskBins = SpectrumLayout::maskBins;
    static constexpr int numBands = 256;

    /** context must outlive the filter. The fifteen raw parameter pointers are set by the owner afterwards. */
    explicit FilterProcessor (UIContext* context);
    ~FilterProcessor() override;

    /** Never during a block. Prepares the STFT (overlap 0.5), sizes the work vectors and resets the gain
        network. Allocates only what is new or changes size. */
    void prepareGate (double newSampleRate, int fftSize, int numChannels, int maxBlockSize);

    /** Points each of the fifteen parameter pointers at what valueOf returns for that parameter's ID. */
    void connectParameters (const std::function<std::atomic<float>* (const char* parameterID)>& valueOf);

    void processFrame() override;

    /** Fills mask from channelAverage through the gain network (or zeros on a silent frame). */
    void computeMask() noexcept;

    /** Reshapes maskBins values in place from Sensitivity, Reduction and the Spectral Focus bands. */
    void shapeMask (float* maskData) noexcept;

    /** Publishes the delayed frame's input mean, the shaped mask and the input energy. */
    void publishInputSpectrum() noexcept;

    /** Bin edge of a split frequency in Hz over the whole spectrum (numBins bins), clamped to 0 ... numBins;
        0 for a split that is not a finite number. */
    int bandEdge (float splitHz) const noexcept;

    /** Band layout of the mask: bands 0 ... 209 one bin each, 210 ... 239 pairs, 240 ... 255 fours. */
    static int firstBinOfBand (int band) noexcept;
    static int binsInBand (int band) noexcept;

    /** A network output p (0 ... 1) as a speech-to-noise value in dB: the p-quantile of N(-5 dB, 22 dB). */
    static float networkOutputToDb (float p) noexcept;

    /** The mask gain for a value in dB: 0 at -60 dB and below (and for a value that is not a number),
        otherwise the dB-to-gain table's clamped, interpolated reading. */
    static float dbToMaskGain (float gainDb) noexcept;

    std::atomic<float>* sensitivityParam = nullptr;
    std::atomic<float>* maxReductionParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* differenceParam = nullptr;
    std::atomic<float>* spectralFocusParam = nullptr;
    std::atomic<float>* bandSplit12Param = nullptr;
    std::atomic<float>* bandSplit23Param = nullptr;
    std::atomic<float>* sensitivityBand1Param = nullptr;
    std::atomic<float>* maxReductionBand1Param = nullptr;
    std::atomic<float>* sensitivityBand2Param = nullptr;
    std::atomic<float>* maxReductionBand2Param = nullptr;
    std::atomic<float>* sensitivityBand3Param = nullptr;
    std::atomic<float>* maxReductionBand3Param = nullptr;
    std::atomic<float>* makeupParam = nullptr;
    std::atomic<float>* soloBandParam = nullptr;

    bool hostBypass = false;
    std::unique_ptr<GainNetwork> network;
    std::vector<float> channelAverage;
    std::vector<float> inputAverage;
    std::vector<float> bandFeatures;
    std::vector<float> mask;
    std::vector<SpectralFrame>* delayedFrame = nullptr;
    UIContext* uiContext;
    int silentFrames = 10;
    int silentFrameLimit = 10;
    double sampleRate = 48000.0;
    int numBins = 1025;
};
