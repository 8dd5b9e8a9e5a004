/*
 * Runs the spectral gate once per STFT frame. processFrame averages the newest history entry's
 * magnitudes over channels and counts silent frames. computeMask turns 256 log-band features into
 * per-bin gains through the gain network, networkOutputToDb and dbToMaskGain, and shapeMask then
 * applies sensitivity exponents and reduction floors, either to the whole mask or per Spectral
 * Focus band. The result scales the history entry at index delay, as gain times makeup or, in
 * difference mode, as one minus the gain. Input, output and reduction spectra, the mask and the
 * energies go to the UIContext. prepareGate and connectParameters must both run before the first
 * frame, because every parameter pointer is loaded without a null check.
 */
#include "FilterProcessor.h"

#include "GainNetwork.h"
#include "GainTable.h"
#include "Parameters.h"
#include "UIContext.h"

#include <algorithm>
#include <cmath>

namespace
{
// Passed to the STFTProcessor base as its history size and delay; processFrame reads the mask's
// input from entry 0 and applies the mask to entry delay.
constexpr int historyEntries = 5;
constexpr int historyDelay = 3;
constexpr float stftOverlap = 0.5f;

// Bins above the mask follow its top. Normal mode: the squared mean of bins 319 to the last mask bin, a sum of
// fifteen values divided by sixteen as the gate has always done. Noise Only: the smaller of this bin and the last.
constexpr int topMeanFirstBin = 319;
// Squared after scaling, so a top of fifteen ones gives (15 / 16)² ≈ 0.879.
constexpr float topMeanScale = 0.0625f;
constexpr int noiseOnlyTopBin = 325;

// Mean and standard deviation (dB) of the normal distribution whose quantiles the network's outputs are.
constexpr float bandOffsetDb = -5.0f;
// With the scale multiplied by √2, the result is 31.11 · erfInv(2p − 1) − 5; p = 0.5 gives exactly
// −5 dB.
constexpr float bandScaleDb = 22.0f;
constexpr float sqrtTwo = 1.4142135f;

// Polynomials in t = log(1 − x²), highest power first; networkOutputToDb uses the tail set once
// |t| exceeds 6.125.
constexpr float centreCoefficients[] = { 5.4387783e-9f,    1.4328545e-7f,   1.2277479e-6f, 1.12963626e-7f,
                                         -5.6153076e-5f,   -0.00014769763f, 0.0023146868f, 0.011539258f,
                                         -0.23201548f,     0.8862269f };
constexpr float tailCoefficients[] = { 3.0369757e-10f, 2.932431e-8f, 1.2215033e-6f, 2.8410896e-5f, 0.00039355297f,
                                       0.0030269881f,  0.004831858f, -0.26464614f,  0.8400165f };

// Evaluates c0·t^(N−1) + … + c(N−1) as nested fused multiply-adds; for N = 3 it is (c0·t + c1)·t +
// c2.
template <size_t N>
float horner (const float (&coefficients)[N], float t) noexcept
{
    auto p = coefficients[0];

    for (size_t k = 1; k < N; ++k)
        p = std::fma (p, t, coefficients[k]);

    return p;
}

/** Mean over the entry's channels of the magnitudes of bins 0 ... average.size() - 1. */
void averageMagnitudes (const std::vector<SpectralFrame>& entry, std::vector<float>& average) noexcept
{
    // Zeroed first because the loop only accumulates.
    std::fill (average.begin(), average.end(), 0.0f);

    for (const auto& frame : entry)
    {
        // A frame with fewer bins adds nothing above its length but still counts in the divide by
        // the number of channels.
        const auto bins = std::min (average.size(), frame.magnitude.size());

        for (size_t k = 0; k < bins; ++k)
            average[k] += frame.magnitude[k];
    }

    const auto numChannels = static_cast<float> (entry.size());

    for (auto& value : average)
        value /= numChannels;
}

/** Mean over channels of the power sums of bins 0 ... numBins - 1 (one accumulator across channels). */
float frameEnergy (const std::vector<SpectralFrame>& entry, int numBins) noexcept
{
    // Squares from every channel go into one sum and are divided once by the channel count; power
    // sums of 4 and 6 give 5.
    auto sum = 0.0f;

    for (const auto& frame : entry)
    {
        const auto bins = std::min (static_cast<size_t> (numBins), frame.magnitude.size());

        for (size_t k = 0; k < bins; ++k)
            sum += frame.magnitude[k] * frame.magnitude[k];
    }

    return sum / static_cast<float> (entry.size());
}

float sensitivityExponent (float sensitivity) noexcept
{
    // ((s + 50) / 150)^(1 / 0.19) · 11.5 + 0.5; sensitivity 100 gives 12, 50 gives about 1.86, 1
    // gives about 0.54. A larger exponent pulls values below 1 further down.
    return std::exp (std::log ((sensitivity + 50.0f) / 150.0f) / 0.19f) * 11.5f + 0.5f;
}

void shapeRange (float* maskData, int first, int end, float sensitivity, float reductionDb) noexcept
{
    const auto exponent = sensitivityExponent (sensitivity);

    for (int i = first; i < end; ++i)
        maskData[i] = std::pow (maskData[i], exponent);

    // A reduction of 60 dB or more, or one that is not a number, sets no floor, so gains may stay
    // at 0.
    if (! (reductionDb < 60.0f))
        return;

    // 20 dB gives a floor of 0.1.
    const auto floor = std::pow (10.0f, reductionDb / -20.0f);

    // Written so that a gain that is not a number becomes the floor.
    for (int i = first; i < end; ++i)
        maskData[i] = maskData[i] > floor ? maskData[i] : floor;
}

// Every comparison with NaN is false, so a NaN value comes back unchanged.
float clampOrNaN (float value, float lowest, float highest) noexcept
{
    return value < lowest ? lowest : (value > highest ? highest : value);
}
} // namespace

//==============================================================================
FilterProcessor::FilterProcessor (UIContext* context)
    : STFTProcessor<float> (historyEntries, historyDelay),
      // Built here, on the thread that creates the plug-in: decoding the weights takes tens of milliseconds,
      // and some hosts make their first activation, which calls prepareToPlay, from their audio thread.
      network (std::make_unique<GainNetwork>()),
      uiContext (context)
{
}

// Defined here, where GainNetwork is a complete type, as std::unique_ptr's destructor needs.
FilterProcessor::~FilterProcessor() = default;

// Band 209 is bin 209, band 239 starts at 268 (bins 268 and 269), band 240 at 270, and band 255
// covers bins 330 to 333.
int FilterProcessor::firstBinOfBand (int band) noexcept
{
    if (band < 210)
        return band;

    if (band < 240)
        return 210 + 2 * (band - 210);

    return 270 + 4 * (band - 240);
}

int FilterProcessor::binsInBand (int band) noexcept
{
    return band < 210 ? 1 : (band < 240 ? 2 : 4);
}

float FilterProcessor::networkOutputToDb (float p) noexcept
{
    // Maps p from 0 … 1 onto x from −1 … 1.
    const auto x = (p + p) + -1.0f;
    const auto t = std::log (std::fma (x, -x, 1.0f));
    // |t| > 6.125 means 1 − x² < about 0.0022, so |x| > 0.9989, where p is close to 0 or 1.
    const auto polynomial = std::abs (t) > 6.125f ? horner (tailCoefficients, t) : horner (centreCoefficients, t);
    const auto erfInv = x * polynomial;
    return (bandScaleDb * sqrtTwo) * erfInv + bandOffsetDb;
}

float FilterProcessor::dbToMaskGain (float gainDb) noexcept
{
    // Also catches a gain that is not a number, which would otherwise become an index outside the table.
    if (! (gainDb > -60.0f))
        return 0.0f;

    return getGainTable().processSample (gainDb);
}

// numBins × split / Nyquist; with 1025 bins at 48 kHz, 6000 Hz gives 1025 × 6000 / 24000 = 256.25,
// rounded to 256. A sample rate of 0 makes the position non-finite, so the result is 0.
int FilterProcessor::bandEdge (float splitHz) const noexcept
{
    const auto position = static_cast<double> (numBins) * (static_cast<double> (splitHz) / (sampleRate * 0.5));

    // A split that is not a finite number (a corrupt state or automation) must never become an index.
    if (! std::isfinite (position))
        return 0;

    return static_cast<int> (std::clamp (std::round (position), 0.0, static_cast<double> (std::max (0, numBins))));
}

//==============================================================================
void FilterProcessor::prepareGate (double newSampleRate, int fftSize, int numChannelsToUse, int maxBlockSize)
{
    // The base is prepared first; the sizes below depend on fftSize in the same way.
    prepare (fftSize, stftOverlap, numChannelsToUse, maxBlockSize);

    bandFeatures.resize (numBands);
    mask.resize (maskBins);
    channelAverage.resize (maskBins);
    inputAverage.resize (maskBins);
    sampleRate = newSampleRate;
    // An fftSize of 2048 gives 1025 bins, the default.
    numBins = fftSize / 2 + 1;

    // The weights never change, and a reset network answers exactly as a new one.
    network->reset();

    // Cleared on every prepare, so a host bypass does not carry over into a new session.
    hostBypass = false;
}

// Fills each pointer from the owner's lookup.
void FilterProcessor::connectParameters (const std::function<std::atomic<float>* (const char* parameterID)>& valueOf)
{
    namespace id = ParameterIDs;

    sensitivityParam = valueOf (id::sensitivity);
    maxReductionParam = valueOf (id::maxReduction);
    bypassParam = valueOf (id::bypass);
    differenceParam = valueOf (id::difference);
    spectralFocusParam = valueOf (id::spectralFocus);
    bandSplit12Param = valueOf (id::bandSplit12);
    bandSplit23Param = valueOf (id::bandSplit23);
    sensitivityBand1Param = valueOf (id::sensitivityBand1);
    maxReductionBand1Param = valueOf (id::maxReductionBand1);
    sensitivityBand2Param = valueOf (id::sensitivityBand2);
    maxReductionBand2Param = valueOf (id::maxReductionBand2);
    sensitivityBand3Param = valueOf (id::sensitivityBand3);
    maxReductionBand3Param = valueOf (id::maxReductionBand3);
    makeupParam = valueOf (id::makeup);
    soloBandParam = valueOf (id::soloBand);
}

//==============================================================================
void FilterProcessor::processFrame()
{
    auto& newest = history->getFrames (0);
    averageMagnitudes (newest, channelAverage);

    // A channel average summing below 1e-12 counts as silent. Because silentFrames starts at the
    // limit, a silent first frame takes the silent path at once; after any sound, ten consecutive
    // silent frames are needed.
    auto sum = 0.0f;

    for (const auto value : channelAverage)
        sum += value;

    if (static_cast<double> (sum) < 1e-12)
        ++silentFrames;
    else
        silentFrames = 0;

    // The mask is shaped only after it is computed, and it is published shaped.
    computeMask();
    shapeMask (mask.data());

    // Must be set before publishInputSpectrum, which reads it.
    delayedFrame = &history->getFrames (delay);
    publishInputSpectrum();

    // Bypass skips both gain modes, but the Spectral Focus solo below still runs.
    const auto bypassed = bypassParam->load() >= 0.5f || hostBypass;

    if (! bypassed)
    {
        // Difference mode keeps what the gate removes, 1 − mask, without makeup. Bins above the
        // mask use the smaller of bins 325 and lastMaskBin.
        if (differenceParam->load() >= 0.5f)
        {
            const auto topMask = std::min (mask[noiseOnlyTopBin], mask[SpectrumLayout::lastMaskBin]);

            for (auto& frame : *delayedFrame)
            {
                const auto bins = std::min (maskBins, frame.numBins);

                for (int i = 0; i < bins; ++i)
                    frame.magnitude[static_cast<size_t> (i)] *= 1.0f - mask[static_cast<size_t> (i)];

                for (int i = bins; i < frame.numBins; ++i)
                    frame.magnitude[static_cast<size_t> (i)] *= 1.0f - topMask;
            }
        }
        else
        {
            // Makeup in dB as a linear factor; 6 dB gives about 1.995.
            const auto makeup = std::pow (10.0f, makeupParam->load() / 20.0f);
            auto topSum = 0.0f;

            for (int i = SpectrumLayout::lastMaskBin; i >= topMeanFirstBin; --i)
                topSum += mask[static_cast<size_t> (i)];

            const auto topFactor = (topSum * topMeanScale) * (topSum * topMeanScale);

            for (auto& frame : *delayedFrame)
            {
                const auto bins = std::min (maskBins, frame.numBins);

                for (int i = 0; i < bins; ++i)
                {
                    auto& magnitude = frame.magnitude[static_cast<size_t> (i)];
                    magnitude = (magnitude * mask[static_cast<size_t> (i)]) * makeup;
                }

                for (int i = bins; i < frame.numBins; ++i)
                {
                    auto& magnitude = frame.magnitude[static_cast<size_t> (i)];
                    magnitude = (magnitude * topFactor) * makeup;
                }
            }
        }
    }

    if (spectralFocusParam->load() != 0.0f)
    {
        for (auto& frame : *delayedFrame)
        {
            // Read once per channel frame. The |value| < 4 test keeps the int cast in range, and
            // truncation turns 2.7 into 2; any value outside 1 … 3 leaves the frame untouched.
            const auto rawSolo = soloBandParam->load();
            const auto solo = std::isfinite (rawSolo) && std::abs (rawSolo) < 4.0f ? static_cast<int> (rawSolo) : 0;

            if (solo < 1 || solo > 3)
                continue;

            const auto e12 = bandEdge (bandSplit12Param->load());
            const auto e23 = bandEdge (bandSplit23Param->load());
            const auto n = frame.numBins;
            auto* magnitude = frame.magnitude.data();

            // Each solo band keeps its own range and zeroes the other two: solo 1 keeps bins below
            // e12, solo 2 keeps e12 … e23 and solo 3 keeps e23 and up. Every range is clipped to
            // n.
            if ((solo == 2 || solo == 3) && n > 0 && e12 > 0)
                std::fill (magnitude, magnitude + std::min (e12, n), 0.0f);

            if ((solo == 1 || solo == 3) && n > e12 && e23 > e12)
                std::fill (magnitude + e12, magnitude + std::min (e23, n), 0.0f);

            if ((solo == 1 || solo == 2) && n > e23)
                std::fill (magnitude + e23, magnitude + n, 0.0f);
        }
    }

    // channelAverage is reused here because computeMask has already consumed the newest frame's
    // average. inputAverage minus the output average is the reduction spectrum.
    uiContext->outputEnergy = frameEnergy (*delayedFrame, maskBins);

    averageMagnitudes (*delayedFrame, channelAverage);
    uiContext->outputSpectrum.push (channelAverage);

    for (size_t i = 0; i < inputAverage.size(); ++i)
        inputAverage[i] -= channelAverage[i];

    uiContext->reductionSpectrum.push (inputAverage);
}

void FilterProcessor::publishInputSpectrum() noexcept
{
    averageMagnitudes (*delayedFrame, channelAverage);
    uiContext->inputSpectrum.push (channelAverage);
    std::copy (channelAverage.begin(), channelAverage.end(), inputAverage.begin());
    uiContext->gainMask.push (mask);
    uiContext->inputEnergy = frameEnergy (*delayedFrame, maskBins);
}

//==============================================================================
void FilterProcessor::computeMask() noexcept
{
    // Clamping keeps the count from growing without bound during long silence. Resetting the
    // network makes the next sound start from a fresh network state.
    if (silentFrames >= silentFrameLimit)
    {
        silentFrames = silentFrameLimit;
        network->reset();
        std::fill (mask.begin(), mask.end(), 0.0f);
    }
    else
    {
        std::fill (bandFeatures.begin(), bandFeatures.end(), 0.0f);

        for (int band = 0; band < numBands; ++band)
        {
            const auto first = firstBinOfBand (band);
            const auto width = binsInBand (band);
            auto bandSum = 0.0f;

            for (int bin = first; bin < first + width; ++bin)
                bandSum += channelAverage[static_cast<size_t> (bin)];

            // Not finite (a silent band, or bad input) or below -14: the feature is 0, so the network only
            // ever sees values from 0 to about 7.3 and keeps no NaN in its state.
            auto logMean = std::log (bandSum / static_cast<float> (width));

            // For example, a band mean of 1 gives a log of 0 and a feature of 1.0; a log of −14
            // gives a feature of 0.
            if (! std::isfinite (logMean) || logMean < -14.0f)
                logMean = -14.0f;

            bandFeatures[static_cast<size_t> (band)] = (logMean + 14.0f) / 14.0f;
        }

        // The network's output is overwritten in place, first with dB values and then with mask
        // gains.
        network->process (bandFeatures.data());
        auto& output = network->output;

        for (int band = 0; band < numBands; ++band)
            output[static_cast<size_t> (band)] = networkOutputToDb (output[static_cast<size_t> (band)]);

        for (int band = 0; band < numBands; ++band)
            output[static_cast<size_t> (band)] = dbToMaskGain (output[static_cast<size_t> (band)]);

        // Each band's gain is copied to every bin it covers, bins 0 to 333.
        for (int band = 0; band < numBands; ++band)
        {
            const auto first = firstBinOfBand (band);

            for (int bin = first; bin < first + binsInBand (band); ++bin)
                mask[static_cast<size_t> (bin)] = output[static_cast<size_t> (band)];
        }
    }

    // Cleared on both paths before shaping. shapeRange's floor can still raise these bins, and in
    // difference mode 1 − 0 passes them through whole.
    mask[0] = 0.0f;
    mask[1] = 0.0f;
    mask[2] = 0.0f;
}

void FilterProcessor::shapeMask (float* maskData) noexcept
{
    // A Spectral Focus value of exactly 0 shapes the whole mask with the global Sensitivity and
    // Reduction.
    if (spectralFocusParam->load() == 0.0f)
    {
        shapeRange (maskData, 0, maskBins, sensitivityParam->load(), maxReductionParam->load());
        return;
    }

    struct Band
    {
        std::atomic<float>* sensitivityOffset;
        std::atomic<float>* reductionOffset;
    };

    const Band bands[] = { { sensitivityBand1Param, maxReductionBand1Param },
                           { sensitivityBand2Param, maxReductionBand2Param },
                           { sensitivityBand3Param, maxReductionBand3Param } };

    for (int band = 0; band < 3; ++band)
    {
        // Band 0 spans 0 … e12, band 1 spans e12 … e23 and band 2 spans e23 … maskBins. The edges
        // are measured over numBins, so an edge past the mask is cut at maskBins.
        const auto first = band == 0 ? 0 : bandEdge ((band == 1 ? bandSplit12Param : bandSplit23Param)->load());
        const auto end = band == 2 ? maskBins : bandEdge ((band == 0 ? bandSplit12Param : bandSplit23Param)->load());
        // Each band's offset is added to the global value before clamping; a reduction clamped to
        // 60 sets no floor in shapeRange.
        const auto sensitivity = clampOrNaN (sensitivityParam->load() + bands[band].sensitivityOffset->load(), 1.0f, 100.0f);
        const auto reduction = clampOrNaN (maxReductionParam->load() + bands[band].reductionOffset->load(), 0.0f, 60.0f);

        // A band that starts past the mask, or is empty because its end is not above its start, is
        // left unshaped.
        if (first > maskBins - 1 || ! (first < end))
            continue;

        shapeRange (maskData, first, std::min (end, maskBins), sensitivity, reduction);
    }
}
