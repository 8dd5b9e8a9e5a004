/*
 * Tests how the filter turns a frame's magnitudes into applied gains and editor feeds, and how the
 * mask network reads its input. The helpers fill the newest and delayed spectral entries of a Gate
 * fixture and force the silence count to 10, so the network's mask is 0. They then run
 * processFrame, which makes the applied gains follow from the parameters alone. FilterProcessor
 * cases cover the modes, both kinds of bypass, the feeds and solo bands. MaskComputation cases
 * cover the band layout, the log-scaled features and the reset on silence.
 */
#include "GateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// The mask covers bins 0 to 333 (334 bins, per the tests below). Bins from this index up are
// checked with their own factor.
constexpr int maskBins = SpectrumLayout::maskBins;

/** Every bin of every channel of the entry set from a ramp, so bins are told apart. */
void fillEntry (std::vector<SpectralFrame>& entry, float scale)
{
    // Bin k of channel c gets scale * (1 + 0.001 k) * (c + 1). With scale 1, bin 10 is 1.01 on
    // channel 0 and 2.02 on channel 1.
    for (size_t c = 0; c < entry.size(); ++c)
        for (size_t k = 0; k < entry[c].magnitude.size(); ++k)
            entry[c].magnitude[k] = scale * (1.0f + 0.001f * static_cast<float> (k)) * static_cast<float> (c + 1);
}

void clearEntry (std::vector<SpectralFrame>& entry)
{
    for (auto& frame : entry)
        std::fill (frame.magnitude.begin(), frame.magnitude.end(), 0.0f);
}

/** A frame whose newest entry is silent: after ten of them the network's mask is 0, so the shaped mask is
    exactly the Reduction floor of each band, which makes the applied gains known. */
std::vector<std::vector<float>> runKnownMaskFrame (Gate& gate)
{
    // The newest entry is silent and the delayed one holds the ramp. before keeps a copy of the
    // delayed magnitudes to compare with after processing.
    clearEntry (gate.newest());
    fillEntry (gate.delayed(), 1.0f);
    std::vector<std::vector<float>> before;

    for (const auto& frame : gate.delayed())
        before.push_back (frame.magnitude);

    // With ten silent frames counted, computeMask zeroes the mask, so the gains come from the band
    // floors alone.
    gate.filter.silentFrames = 10;
    gate.filter.processFrame();
    return before;
}

// Power summed over the mask bins and averaged over channels, the same quantity the tests compare
// with inputEnergy and outputEnergy.
float energyOf (const std::vector<std::vector<float>>& magnitudes)
{
    auto sum = 0.0f;

    for (const auto& channel : magnitudes)
        for (int k = 0; k < maskBins; ++k)
            sum += channel[static_cast<size_t> (k)] * channel[static_cast<size_t> (k)];

    return sum / static_cast<float> (magnitudes.size());
}
} // namespace

TEST (FilterProcessor, NormalModeAppliesMaskMakeUpAndTopFactor)
{
    struct Case
    {
        float reduction;
        float makeupDb;
        float below; // factor on bins 0..333
        float above; // factor on bins 334 and up
    };

    // The linear gain of a 6 dB Reduction floor, about 0.501.
    const float floor6 = std::pow (10.0f, -6.0f / 20.0f);

    // With no reduction and no make-up, the low bins keep a factor of 1 and the bins above get
    // 0.87890625, which is (15/16) squared. 20 dB of make-up multiplies both factors by 10. A 6 dB
    // floor scales the low bins and enters the top factor as (15 floor6 / 16) squared.
    for (const auto c : { Case { 0.0f, 0.0f, 1.0f, 0.87890625f },
                          Case { 0.0f, 20.0f, 10.0f, 8.7890625f },
                          Case { 6.0f, 20.0f, 10.0f * floor6, 10.0f * (15.0f * floor6 / 16.0f) * (15.0f * floor6 / 16.0f) } })
    {
        Gate gate (48000.0, 2048, 2);
        gate.maxReduction = c.reduction;
        gate.makeup = c.makeupDb;
        const auto before = runKnownMaskFrame (gate);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& after = gate.delayed()[ch].magnitude;

            for (size_t k = 0; k < after.size(); ++k)
            {
                const auto factor = k < maskBins ? c.below : c.above;
                // The tolerance is relative to each expected value, because the magnitudes differ
                // by bin and by channel.
                ASSERT_NEAR (after[k], before[ch][k] * factor, before[ch][k] * factor * 1e-5f)
                    << "reduction " << c.reduction << ", make-up " << c.makeupDb << ", bin " << k;
            }
        }
    }
}

TEST (FilterProcessor, NoiseOnlyPassesTheComplementAndIgnoresMakeUp)
{
    // Bands shaped so that mask[325] = 0.2 (band 2) and mask[333] = 0.5 (band 3, from bin 330).
    Gate gate (48000.0, 2048, 2);
    gate.difference = 1.0f;
    gate.makeup = 20.0f;
    gate.spectralFocus = 1.0f;
    // At 48 kHz and 2048 points a bin is 23.4375 Hz wide, so 7734.375 Hz is bin 330 and band 3
    // starts there.
    gate.bandSplit23 = 7734.375f;
    gate.maxReduction = 0.0f;
    gate.maxReductionBand1 = 0.0f;
    // The floors are given in dB so that the mask is 1 in band 1, 0.2 in band 2 (about 13.98 dB)
    // and 0.5 in band 3 (about 6.02 dB).
    gate.maxReductionBand2 = -20.0f * std::log10 (0.2f);
    gate.maxReductionBand3 = -20.0f * std::log10 (0.5f);
    const auto before = runKnownMaskFrame (gate);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& after = gate.delayed()[ch].magnitude;
        // Noise-only passes 1 - mask: 0 where the mask is 1, 0.8 at bin 325 and 0.5 at bin 333.
        // The 20 dB make-up does not show in any of them.
        EXPECT_NEAR (after[5], 0.0f, 1e-6f) << "band 1 mask is 1: nothing removed";
        EXPECT_NEAR (after[325], before[ch][325] * 0.8f, 1e-5f);
        EXPECT_NEAR (after[333], before[ch][333] * 0.5f, 1e-5f);

        for (size_t k = maskBins; k < after.size(); ++k)
            ASSERT_NEAR (after[k], before[ch][k] * 0.8f, before[ch][k] * 1e-5f) << "bin " << k;
    }
}

TEST (FilterProcessor, BypassKeepsMagnitudesButStillPublishes)
{
    for (const auto hostBypass : { false, true })
    {
        Gate gate (48000.0, 2048, 2);
        // One pass uses the plug-in's Bypass parameter and the other the host bypass; both must
        // leave the magnitudes untouched.
        gate.bypass = hostBypass ? 0.0f : 1.0f;
        gate.filter.hostBypass = hostBypass;
        gate.maxReduction = 20.0f;
        const auto before = runKnownMaskFrame (gate);

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (gate.delayed()[ch].magnitude, before[ch]);

        const auto input = Gate::popFrame (gate.ui.inputSpectrum);
        const auto output = Gate::popFrame (gate.ui.outputSpectrum);
        const auto reduction = Gate::popFrame (gate.ui.reductionSpectrum);
        const auto mask = Gate::popFrame (gate.ui.gainMask);
        ASSERT_FALSE (input.empty());
        EXPECT_EQ (input, output);
        // Bin 10 averages 1.01 from channel 0 and 2.02 from channel 1, giving 1.515.
        EXPECT_NEAR (input[10], 1.5f * 1.01f, 1e-5f) << "channel mean of the delayed frame";
        // No reduction is reported while bypassed. The mask feed still carries the shaped mask,
        // 0.1 at bin 100, which is the 20 dB floor.
        EXPECT_EQ (reduction, std::vector<float> (maskBins, 0.0f));
        ASSERT_FALSE (mask.empty());
        EXPECT_NEAR (mask[100], 0.1f, 1e-6f) << "the shaped mask is published in Bypass too";
        // Input and output energy are equal because nothing was removed.
        EXPECT_EQ (gate.ui.inputEnergy.load(), gate.ui.outputEnergy.load());
        EXPECT_NEAR (gate.ui.inputEnergy.load(), energyOf (before), energyOf (before) * 1e-6f);
    }
}

TEST (FilterProcessor, FeedsCarryMeansEnergiesAndTheReduction)
{
    Gate gate (48000.0, 2048, 2);
    gate.maxReduction = 20.0f;
    clearEntry (gate.newest());
    clearEntry (gate.delayed());

    // Only channel 0 carries signal, magnitude 2 in bins 0 to 399; only the first 334 of these
    // count toward the energies.
    for (size_t k = 0; k < 400; ++k)
        gate.delayed()[0].magnitude[k] = 2.0f; // channel 1 silent

    gate.filter.silentFrames = 10;
    gate.filter.processFrame();

    // 334 bins times power 4 gives 1336, and averaged over two channels that is 668. The output is
    // scaled by 0.01, the power of the 20 dB floor.
    EXPECT_FLOAT_EQ (gate.ui.inputEnergy.load(), 334.0f * 4.0f / 2.0f) << "half the other channel's power sum";
    EXPECT_NEAR (gate.ui.outputEnergy.load(), 334.0f * 4.0f * 0.01f / 2.0f, 1e-4f);
    const auto input = Gate::popFrame (gate.ui.inputSpectrum);
    const auto output = Gate::popFrame (gate.ui.outputSpectrum);
    const auto reduction = Gate::popFrame (gate.ui.reductionSpectrum);
    // The spectrum feeds show channel means: (2 + 0) / 2 = 1 in, 0.1 out, and 0.9 removed.
    EXPECT_EQ (input[20], 1.0f);
    EXPECT_NEAR (output[20], 0.1f, 1e-6f);
    EXPECT_NEAR (reduction[20], 0.9f, 1e-6f);

    // A silent delayed entry must give energies of exactly zero, not small leftovers.
    clearEntry (gate.delayed());
    gate.filter.processFrame();
    EXPECT_EQ (gate.ui.inputEnergy.load(), 0.0f);
    EXPECT_EQ (gate.ui.outputEnergy.load(), 0.0f);
}

TEST (FilterProcessor, SoloBandKeepsOnlyItsBinsInEveryMode)
{
    struct Case
    {
        float split12, split23;
        int solo;
        int keepFirst, keepEnd; // kept bins [keepFirst, keepEnd)
    };

    // 48 kHz, FFT 2048: 300 Hz -> bin 13, 2000 Hz -> bin 85, 1025 bins.
    const Case cases[] = { { 300, 2000, 1, 0, 13 },   { 300, 2000, 2, 13, 85 },  { 300, 2000, 3, 85, 1025 },
                           { 2000, 300, 1, 0, 13 },   { 2000, 300, 2, 0, 0 },    { 2000, 300, 3, 85, 1025 },
                           { 300, 2000, 0, 0, 1025 }, { 300, 2000, 4, 0, 1025 } };

    // Band 1 keeps the bins below the lower split and band 3 the bins from the higher split up.
    // With the splits reversed, band 2 is empty. Solo 0 or 4 keeps every bin.
    for (const auto& c : cases)
        for (const auto mode : { "normal", "noise only", "bypass" })
        {
            Gate gate (48000.0, 2048, 2);
            gate.spectralFocus = 1.0f;
            gate.soloBand = static_cast<float> (c.solo);
            gate.bandSplit12 = c.split12;
            gate.bandSplit23 = c.split23;
            gate.maxReduction = 6.0f;
            // Each case runs in normal, noise-only and bypass mode, and solo must keep the same
            // bins in all three.
            gate.difference = std::string (mode) == "noise only" ? 1.0f : 0.0f;
            gate.bypass = std::string (mode) == "bypass" ? 1.0f : 0.0f;
            runKnownMaskFrame (gate);

            for (const auto& frame : gate.delayed())
                for (int k = 0; k < frame.numBins; ++k)
                {
                    const auto kept = k >= c.keepFirst && k < c.keepEnd;
                    // Bins outside the soloed band must be exactly zero and bins inside it
                    // nonzero; the ramp itself is never zero.
                    ASSERT_EQ (frame.magnitude[static_cast<size_t> (k)] != 0.0f, kept)
                        << "solo " << c.solo << ", splits " << c.split12 << "/" << c.split23 << ", " << mode << ", bin " << k;
                }
        }

    // Spectral Focus is not set here. The check is that solo 2 then leaves the bypassed frame
    // exactly as it was.
    Gate off (48000.0, 2048, 1);
    off.soloBand = 2.0f;
    off.bypass = 1.0f;
    const auto before = runKnownMaskFrame (off);
    EXPECT_EQ (off.delayed()[0].magnitude, before[0]) << "solo has no effect without Spectral Focus";
}

TEST (FilterProcessor, SoloWithSplitsThatAreNotFiniteStaysInsideTheFrame)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Every solo value, including NaN, the infinities and 1e9, is tried against non-finite and
    // huge splits, with Spectral Focus NaN as well. Every output magnitude must stay finite and
    // non-negative.
    for (const auto solo : { 1.0f, 2.0f, 3.0f, nan, inf, -inf, 1e9f })
        for (const auto split : { nan, inf, -inf, -1e30f, 1e30f })
        {
            Gate gate (48000.0, 2048, 2);
            gate.spectralFocus = nan;
            gate.soloBand = solo;
            gate.bandSplit12 = split;
            // The second split takes the opposite sign, so the finite pairs are reversed and the
            // infinite ones swap ends.
            gate.bandSplit23 = -split;
            runKnownMaskFrame (gate);

            for (const auto& frame : gate.delayed())
                for (const auto m : frame.magnitude)
                    ASSERT_TRUE (std::isfinite (m) && m >= 0.0f) << solo << ", " << split;
        }
}

//==============================================================================
TEST (MaskComputation, BandLayoutGivesSingleBinsPairsAndFoursAndZeroLowestBins)
{
    Gate gate (48000.0, 2048, 1);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (0.0f, 2.0f);

    for (int frame = 0; frame < 5; ++frame)
    {
        // Random channel averages in 0..2 for each frame; silentFrames 0 keeps the network running
        // on them.
        for (auto& value : gate.filter.channelAverage)
            value = uniform (random);

        gate.filter.silentFrames = 0;
        gate.filter.computeMask();
        const auto& mask = gate.filter.mask;

        // The three lowest bins always get a mask of 0.
        EXPECT_EQ (mask[0], 0.0f);
        EXPECT_EQ (mask[1], 0.0f);
        EXPECT_EQ (mask[2], 0.0f);

        // Bins 210 to 269 form pairs and bins 270 to 333 form fours, each group sharing one mask
        // value.
        for (int bin = 210; bin < 270; bin += 2)
            ASSERT_EQ (mask[static_cast<size_t> (bin)], mask[static_cast<size_t> (bin + 1)]) << "pair at " << bin;

        for (int bin = 270; bin < 334; bin += 4)
            for (int j = 1; j < 4; ++j)
                ASSERT_EQ (mask[static_cast<size_t> (bin)], mask[static_cast<size_t> (bin + j)]) << "four at " << bin;

        // Every mask value must lie in [0, 1).
        for (const auto value : mask)
            ASSERT_TRUE (value >= 0.0f && value < 1.0f);
    }

    // Bands below 210 are single bins. Band 239 starts at 210 + 2 * 29 = 268 and band 240 at 270.
    // Band 255 ends at 270 + 4 * 16 = 334.
    EXPECT_EQ (FilterProcessor::firstBinOfBand (209), 209);
    EXPECT_EQ (FilterProcessor::firstBinOfBand (210), 210);
    EXPECT_EQ (FilterProcessor::firstBinOfBand (239), 268);
    EXPECT_EQ (FilterProcessor::firstBinOfBand (240), 270);
    EXPECT_EQ (FilterProcessor::firstBinOfBand (255) + FilterProcessor::binsInBand (255), 334);
}

TEST (MaskComputation, FeaturesAreLogScaledBandMeans)
{
    Gate gate (48000.0, 2048, 1);
    auto& average = gate.filter.channelAverage;
    std::fill (average.begin(), average.end(), 0.0f);
    average[5] = 1.0f;                 // band 5: mean 1 -> feature 1
    average[210] = 2.0f;               // band 210: mean of 2 and 0 -> 1
    average[270] = average[271] = 1.0f; // band 240: mean 0.5
    average[300] = std::exp (-20.0f);  // below e^-14 -> 0
    average[100] = std::numeric_limits<float>::quiet_NaN();
    average[101] = std::numeric_limits<float>::infinity();
    average[102] = 3e38f;

    gate.filter.silentFrames = 0;
    gate.filter.computeMask();
    const auto& features = gate.filter.bandFeatures;

    EXPECT_EQ (features[5], 1.0f);
    EXPECT_EQ (features[210], 1.0f);
    // A mean above e^-14 becomes (ln mean + 14) / 14. Mean 0.5 gives (-0.693 + 14) / 14, about
    // 0.950, and mean 1 gives exactly 1.
    EXPECT_NEAR (features[240], (std::log (0.5f) + 14.0f) / 14.0f, 1e-6f);
    // numBands - 9 is band 247, which starts at bin 270 + 4 * 7 = 298 and so holds bin 300.
    EXPECT_EQ (features[FilterProcessor::numBands - 9], 0.0f);
    // Bands 100 and 101 each hold one bin, here NaN and infinity, and both must come out as 0.
    EXPECT_EQ (features[100], 0.0f) << "not a number gives 0, never a NaN into the network";
    EXPECT_EQ (features[101], 0.0f);
    // 3e38 is finite and is log-scaled like any other value, not clamped.
    EXPECT_NEAR (features[102], (std::log (3e38f) + 14.0f) / 14.0f, 1e-5f);
    // Band 0 is bin 0, which is 0 here.
    EXPECT_EQ (features[0], 0.0f);

    for (const auto feature : features)
        ASSERT_TRUE (std::isfinite (feature) && feature >= 0.0f);
}

TEST (MaskComputation, TenSilentFramesResetTheNetworkAndZeroTheMask)
{
    Gate gate (48000.0, 2048, 1);
    auto& filter = gate.filter;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

    // Each call fills the averages from its own seed, so speak (99) always feeds the same input.
    // Any difference in its answer comes from the network's state.
    const auto speak = [&] (unsigned seed)
    {
        std::mt19937 frameRandom (seed);
        for (auto& value : filter.channelAverage)
            value = uniform (frameRandom);
        filter.silentFrames = 0;
        filter.computeMask();
        return filter.mask;
    };

    // Reference: a freshly reset network's answer to one frame.
    const auto fresh = speak (99);

    for (unsigned n = 0; n < 20; ++n)
        speak (n);

    const auto withHistory = speak (99);
    EXPECT_NE (withHistory, fresh) << "the network must carry state for this test to mean anything";

    for (unsigned n = 0; n < 20; ++n)
        speak (n);

    const auto featuresBefore = filter.bandFeatures;
    std::fill (filter.channelAverage.begin(), filter.channelAverage.end(), 0.0f);
    // At nine the network still runs and takes the all-zero input into its state, so the features
    // change.
    filter.silentFrames = 9;
    filter.computeMask();
    EXPECT_NE (filter.bandFeatures, featuresBefore) << "nine silent frames still run the network";

    const auto featuresAtNine = filter.bandFeatures;
    // A count above 10 is brought back to 10, the mask becomes all zeros, and the features are not
    // recomputed.
    filter.silentFrames = 12;
    filter.computeMask();
    EXPECT_EQ (filter.silentFrames, 10);
    EXPECT_EQ (filter.mask, std::vector<float> (334, 0.0f));
    EXPECT_EQ (filter.bandFeatures, featuresAtNine);

    // That silent frame also reset the network, so the same input now gets the fresh answer.
    EXPECT_EQ (speak (99), fresh) << "after the silent frame the network starts from a clean state";
}

TEST (MaskComputation, SilentFramesAreCountedAndTheFirstLoudFrameRunsTheNetwork)
{
    Gate gate (48000.0, 2048, 1);
    auto& filter = gate.filter;
    clearEntry (gate.delayed());
    EXPECT_EQ (filter.silentFrames, 10) << "from construction the mask starts at the floor";

    // Silence is judged on the newest entry: the delayed entry is empty, yet a loud newest entry
    // sets the count to 0.
    fillEntry (gate.newest(), 1.0f);
    filter.processFrame();
    EXPECT_EQ (filter.silentFrames, 0);

    for (int n = 1; n <= 12; ++n)
    {
        clearEntry (gate.newest());
        filter.processFrame();
        // Each silent frame adds one to the count, which stops at 10.
        EXPECT_EQ (filter.silentFrames, std::min (n, 10)) << "silent frame " << n;
    }

    // The float nearest 1e-12 lies just below it in double: silent. The next float up is not.
    clearEntry (gate.newest());
    gate.newest()[0].magnitude[3] = 1e-12f;
    filter.processFrame();
    EXPECT_EQ (filter.silentFrames, 10);
    // One float step above that value breaks the silence and the count falls to 0.
    gate.newest()[0].magnitude[3] = std::nextafter (1e-12f, 1.0f);
    filter.processFrame();
    EXPECT_EQ (filter.silentFrames, 0);
}
