/*
 * Drives FilterProcessor's mask shaping directly through the Gate fixture, filling every mask bin
 * with one value and reading back the shaped gains. The tests derive the exponent that sensitivity
 * applies, the floor that reduction sets, the rounding of band edges, the clamping of non-finite
 * splits, and the way spectral focus shapes three bands with per-band offsets added to the global
 * settings. With an input of 0 the output is just the floor, and with 0.5 and no floor it is 0.5
 * raised to the exponent, which makes both values easy to read back.
 */
#include "GateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int maskBins = SpectrumLayout::maskBins;

// Shapes a mask in place with every bin set to value.
std::vector<float> shaped (Gate& gate, float value)
{
    std::vector<float> mask (maskBins, value);
    gate.filter.shapeMask (mask.data());
    return mask;
}
} // namespace

TEST (MaskShaping, SensitivityBecomesTheExponentOfTheTable)
{
    struct Case
    {
        float sensitivity;
        float exponent;
    };

    Gate gate (48000.0, 2048, 1);
    // 60 dB of reduction removes the floor, so the mask is purely value^exponent.
    gate.maxReduction = 60.0f;

    for (const auto c : { Case { 1, 0.5393f }, Case { 10, 0.5925f }, Case { 25, 0.7995f }, Case { 50, 1.8611f },
                          Case { 75, 4.9051f }, Case { 100, 12.0f } })
    {
        gate.sensitivity = c.sensitivity;
        const auto mask = shaped (gate, 0.5f);
        // Because mask = 0.5^exponent, log(mask) / log(0.5) recovers the exponent.
        const auto exponent = std::log (mask[100]) / std::log (0.5f);
        EXPECT_NEAR (exponent, c.exponent, 1e-4f) << "sensitivity " << c.sensitivity;
    }

    gate.sensitivity = 100.0f;
    // At sensitivity 100 the exponent is 12, and 0.5^12 = 1/4096 = 0.000244140625 is exact in
    // float.
    EXPECT_EQ (shaped (gate, 0.5f)[0], 0.000244140625f);
}

TEST (MaskShaping, ReductionIsAFloorBelowSixtyDecibels)
{
    struct Case
    {
        float reduction;
        float floor;
    };

    Gate gate (48000.0, 2048, 1);

    // Floor = 10^(-reduction / 20): 15 dB gives 0.17783 and 40 dB gives 0.01; 60 dB gives 0, not
    // 0.001.
    for (const auto c : { Case { 0, 1.0f }, Case { 6, 0.50119f }, Case { 15, 0.17783f }, Case { 40, 0.01f },
                          Case { 59.9f, 0.0010116f }, Case { 60, 0.0f } })
    {
        gate.maxReduction = c.reduction;

        for (const auto value : shaped (gate, 0.0f))
            ASSERT_NEAR (value, c.floor, c.floor * 1e-4f) << "reduction " << c.reduction;
    }

    // The floor comes after the exponent, and a gain that is not a number becomes the floor.
    gate.maxReduction = 15.0f;
    gate.sensitivity = 100.0f;
    // 0.5^12 ≈ 0.000244 lies below the 15 dB floor, so the result is the floor.
    EXPECT_NEAR (shaped (gate, 0.5f)[7], 0.17783f, 1e-5f);
    EXPECT_NEAR (shaped (gate, std::numeric_limits<float>::quiet_NaN())[7], 0.17783f, 1e-5f);

    gate.maxReduction = 0.0f;
    // 0 dB of reduction makes the floor 1, so every bin becomes 1.
    EXPECT_EQ (shaped (gate, 0.3f)[200], 1.0f) << "no reduction passes the frame unchanged";
}

TEST (MaskShaping, BandEdgesRoundToTheNearestBinOfTheWholeSpectrum)
{
    struct Case
    {
        double rate;
        int fftSize;
        float split;
        int edge;
    };

    // The expected edges follow split / (rate / 2) × (fftSize / 2 + 1), rounded: 300 Hz at 48 kHz
    // gives 12.81 → 13, and 2000 Hz at 8 kHz with 1024 gives 256.5 → 257; 6000 Hz there clamps to
    // 513.
    for (const auto c : { Case { 48000, 2048, 300, 13 }, Case { 48000, 2048, 2000, 85 }, Case { 44100, 2048, 300, 14 },
                          Case { 44100, 2048, 2000, 93 }, Case { 8000, 1024, 2000, 257 }, Case { 8000, 1024, 6000, 513 },
                          Case { 48000, 2048, 0, 0 } })
    {
        Gate gate (c.rate, c.fftSize, 1);
        EXPECT_EQ (gate.filter.bandEdge (c.split), c.edge) << c.rate << " Hz, split " << c.split;
    }
}

TEST (MaskShaping, SplitsThatAreNotFiniteOrOutOfRangeNeverIndexOutsideTheSpectrum)
{
    Gate gate (48000.0, 2048, 1);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float split;
        int edge;
    };

    // NaN, infinities and negative splits give edge 0; huge finite splits clamp to the 1025 bins
    // of a 2048-point spectrum.
    for (const auto c : { Case { nan, 0 }, Case { inf, 0 }, Case { -inf, 0 }, Case { -500.0f, 0 }, Case { 1e30f, 1025 },
                          Case { 3e38f, 1025 } })
        EXPECT_EQ (gate.filter.bandEdge (c.split), c.edge) << "split " << c.split;

    gate.spectralFocus = 1.0f;
    // A band offset of -60 drives that band's reduction sum below 0, which exercises clamping
    // while the edges are garbage.
    gate.maxReductionBand2 = -60.0f;

    for (const auto a : { nan, inf, -inf, -1e30f, 1e30f })
        for (const auto b : { nan, inf, -inf, 1e30f, 2000.0f })
        {
            gate.bandSplit12 = a;
            gate.bandSplit23 = b;

            for (const auto value : shaped (gate, 0.25f))
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << a << ", " << b;
        }
}

TEST (MaskShaping, SpectralFocusShapesThreeBandsWithClampedSums)
{
    Gate gate (48000.0, 2048, 1);
    gate.spectralFocus = 1.0f;
    gate.maxReduction = 60.0f;
    gate.sensitivity = 90.0f;
    // Band values are offsets added to the global settings: 90 + 50 clamps to 100.
    gate.sensitivityBand1 = 50.0f;

    // Band 1 (bins 0..12) uses 100 and thus the exponent 12; bands 2 and 3 use 90.
    auto mask = shaped (gate, 0.5f);
    EXPECT_EQ (mask[0], 0.000244140625f);
    EXPECT_EQ (mask[12], 0.000244140625f);
    EXPECT_NE (mask[13], mask[12]);
    // Bands 2 and 3 share the exponent for 90, so any bin from 13 up matches bin 333.
    EXPECT_EQ (mask[13], mask[333]);

    gate.sensitivityBand1 = 0.0f;
    gate.sensitivity = 50.0f;
    gate.maxReduction = 10.0f;
    // 10 - 60 clamps to 0 dB, so band 2's floor is 1, while bands 1 and 3 keep 10^(-10/20) ≈
    // 0.31623.
    gate.maxReductionBand2 = -60.0f;
    mask = shaped (gate, 0.0f);
    EXPECT_NEAR (mask[0], 0.31623f, 1e-4f);
    EXPECT_EQ (mask[13], 1.0f) << "band 2 clamps its Reduction to 0 and passes unchanged";
    EXPECT_EQ (mask[84], 1.0f);
    EXPECT_NEAR (mask[85], 0.31623f, 1e-4f);

    gate.maxReductionBand2 = 0.0f;
    gate.maxReduction = 30.0f;
    // 30 + 40 = 70 clamps to 60, which removes band 3's floor; band 2 stays at 30 dB, about
    // 0.031623.
    gate.maxReductionBand3 = 40.0f;
    mask = shaped (gate, 0.0f);
    EXPECT_NEAR (mask[84], 0.031623f, 1e-5f);
    EXPECT_EQ (mask[85], 0.0f) << "band 3 clamps its Reduction to 60 and has no floor";
    EXPECT_EQ (mask[333], 0.0f);
}

TEST (MaskShaping, BandsAboveTheMaskAreLeftAloneAndCrossedSplitsShapeTwice)
{
    Gate gate (8000.0, 1024, 1);
    gate.spectralFocus = 1.0f;
    gate.bandSplit23 = 6000.0f; // edge 770: band 3 starts above the mask
    gate.maxReductionBand2 = 10.0f; // band 2: 25 dB
    gate.maxReductionBand3 = -15.0f; // band 3: 0 dB, would lift everything to 1
    auto mask = shaped (gate, 0.0f);
    // Band 2 uses 15 + 10 = 25 dB, a floor of 10^(-25/20) ≈ 0.056234.
    EXPECT_NEAR (mask[333], 0.056234f, 1e-5f) << "band 2 ends at bin 333 and band 3 is not applied";

    Gate crossed (48000.0, 2048, 1);
    crossed.spectralFocus = 1.0f;
    crossed.bandSplit12 = 2000.0f; // edge 85
    crossed.bandSplit23 = 300.0f;  // edge 13
    crossed.maxReductionBand1 = 5.0f;   // 20 dB
    crossed.maxReductionBand2 = -15.0f; // would be 1 if band 2 ran
    crossed.maxReductionBand3 = 25.0f;  // 40 dB
    // Edge 85 then edge 13 make band 2's range empty, so band 1 covers bins 0..84 and band 3
    // covers bins 13 upward.
    mask = shaped (crossed, 0.0f);
    EXPECT_NEAR (mask[0], 0.1f, 1e-6f) << "band 1 only";
    // Band 1 lifts 0 to its floor of 0.1; band 3 then raises that to the default exponent 1.8611,
    // giving about 0.0138, which stays above band 3's 0.01 floor.
    EXPECT_NEAR (mask[50], std::pow (0.1f, 1.8611f), 1e-5f) << "bins 13..84: band 1's result powered again by band 3";
    EXPECT_NEAR (mask[200], 0.01f, 1e-7f) << "band 3 only";
}
