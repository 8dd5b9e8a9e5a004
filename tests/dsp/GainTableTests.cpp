/*
 * Checks the table-driven gain rule and the mapping from network output to mask gain against
 * independent references. The helpers rebuild the table's sample points and compute the gain rule
 * and an inverse error function in double precision. The tests cover worked values, the whole
 * range, the seam between the two evaluation methods, how reads clamp and interpolate, a build
 * that happens only once under concurrent first use, and the quantile and clamping rules of
 * FilterProcessor's mappings.
 */
#include "FilterProcessor.h"
#include "GainTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The sample point of table entry i, as JUCE's table maps indices to inputs.
float tablePoint (int i)
{
    // Maps 0..4095 linearly onto -60..40 dB, so entry i sits at -60 + i × 100 / 4095; entry 2457
    // lands exactly on 0 dB.
    return juce::jlimit (-60.0f, 40.0f, juce::jmap (static_cast<float> (i), 0.0f, 4095.0f, -60.0f, 40.0f));
}

// An independent evaluation of the gain rule in double precision, with the library's Ei: E1(x) = -Ei(-x).
double referenceGain (double snrDb)
{
    // xi is the linear ratio; at 0 dB xi = 1, so xi / (1 + xi) = 0.5, E1(1) ≈ 0.21938 and
    // exp(0.1097) ≈ 1.1159 give 0.55797, the first worked value below.
    const auto xi = std::pow (10.0, snrDb / 10.0);
    const auto e1 = -std::expint (-xi);
    return xi / (1.0 + xi) * std::exp (0.5 * e1);
}

// Newton's method on erf(x) - y from x = 0, using erf's derivative 2/√π·e^(-x²); the fixed 100
// steps leave it converged for the p values used below.
double inverseErf (double y)
{
    double x = 0.0;

    for (int i = 0; i < 100; ++i)
        x -= (std::erf (x) - y) / (2.0 / std::sqrt (juce::MathConstants<double>::pi) * std::exp (-x * x));

    return x;
}
} // namespace

// Tolerances are relative (2e-5 of the expected gain), so the tiny value at -60 dB is checked as
// strictly as the values near 1.
TEST (GainTable, GainRuleMatchesItsWorkedValues)
{
    struct Case
    {
        float snrDb;
        float gain;
    };

    for (const auto c : { Case { 0.0f, 0.55797f }, Case { -60.0f, 0.00074931f }, Case { -20.0f, 0.074560f },
                          Case { 20.0f, 0.99010f }, Case { 40.0f, 0.99990f } })
        EXPECT_NEAR (snrDbToGain (c.snrDb), c.gain, c.gain * 2e-5) << c.snrDb << " dB";
}

// Every seventh entry, compared to within 2e-6 relative, which is tighter than the worked-value
// test because the reference here is computed and not rounded.
TEST (GainTable, GainRuleMatchesAnIndependentEvaluationOverTheWholeRange)
{
    for (int i = 0; i < 4096; i += 7)
    {
        const auto x = tablePoint (i);
        EXPECT_NEAR (snrDbToGain (x), referenceGain (x), referenceGain (x) * 2e-6) << "entry " << i << ", " << x << " dB";
    }
}

TEST (GainTable, SeriesAndContinuedFractionMeetAtXiFive)
{
    // Entry 2743 lies just below xi = 5 (series), entry 2744 just above (continued fraction).
    EXPECT_LE (std::pow (10.0f, tablePoint (2743) / 10.0f), 5.0f);
    // Entry 2743 is about 6.984 dB (xi ≈ 4.994) and entry 2744 about 7.008 dB; the seam at
    // 10·log10(5) ≈ 6.990 dB falls between them.
    EXPECT_GT (std::pow (10.0f, tablePoint (2744) / 10.0f), 5.0f);

    const auto& table = getGainTable();
    float previous = 0.0f;

    for (int i = 2740; i <= 2747; ++i)
    {
        const auto sample = table.processSample (tablePoint (i));
        EXPECT_NEAR (sample, snrDbToGain (tablePoint (i)), 1e-6f) << "entry " << i;
        // Strictly rising values across the seam show that switching method introduces no step
        // backwards.
        EXPECT_GT (sample, previous) << "entry " << i;
        previous = sample;
    }

    // Either side of xi = 5 exactly: the two methods must agree to single precision.
    const auto seamDb = 10.0f * std::log10 (5.0f);
    // One float step either side of the seam makes each method evaluate its own extreme case.
    const auto below = snrDbToGain (std::nextafter (seamDb, -100.0f));
    const auto above = snrDbToGain (std::nextafter (seamDb, 100.0f));
    EXPECT_NEAR (below, above, 2e-6f);
}

TEST (GainTable, ReadingsClampInterpolateAndHitSamplePointsExactly)
{
    const auto& table = getGainTable();
    const auto first = snrDbToGain (-60.0f);
    const auto last = snrDbToGain (40.0f);

    // At 0 dB the index is (0 + 60) × 40.95 = 2457 exactly, so the read needs no interpolation and
    // must equal the direct evaluation bit for bit.
    EXPECT_EQ (table.processSample (0.0f), snrDbToGain (0.0f)) << "entry 2457 read at 0 dB";
    // 40.95 is not exact in float, so the index at -60 dB is 0 only to within rounding.
    EXPECT_NEAR (table.processSample (-60.0f), first, 1e-9f);
    // Inputs below -60 dB clamp to the first entry and inputs above 40 dB to the last.
    EXPECT_EQ (table.processSample (-200.0f), table.processSample (-60.0f));
    EXPECT_EQ (table.processSample (40.0f), last);
    EXPECT_EQ (table.processSample (1000.0f), last);

    const auto halfway = (tablePoint (100) + tablePoint (101)) * 0.5f;
    // Halfway between two sample points the read must be the mean of the two entries, which shows
    // linear interpolation.
    EXPECT_NEAR (table.processSample (halfway), 0.5f * (snrDbToGain (tablePoint (100)) + snrDbToGain (tablePoint (101))), 1e-6f);

    // ASSERT stops at the first non-rising entry instead of reporting thousands of failures.
    for (int i = 1; i < 4096; ++i)
        ASSERT_GT (table.processSample (tablePoint (i)), table.processSample (tablePoint (i - 1))) << "entry " << i;
}

TEST (GainTable, IsBuiltOncePerProcessEvenWhenThreadsRace)
{
    std::vector<std::thread> threads;
    std::vector<const void*> addresses (8);

    for (size_t t = 0; t < addresses.size(); ++t)
        threads.emplace_back ([t, &addresses] { addresses[t] = &getGainTable(); });

    for (auto& thread : threads)
        thread.join();

    for (const auto* address : addresses)
        EXPECT_EQ (address, &getGainTable());

    // The build count spans the whole process, earlier tests' calls included, so this checks for a
    // single build ever and not only within this test.
    EXPECT_EQ (getGainTableBuildCount(), 1);
}

//==============================================================================
TEST (MaskMapping, NetworkOutputIsTheQuantileOfTheSpeechToNoiseDistribution)
{
    // The expected values are the quantiles of a normal distribution with mean -5 dB and standard
    // deviation 22 dB: p = 0.5 gives the mean, and p = 0.9 gives about -5 + 22 × 1.2816 ≈ 23.2 dB.
    EXPECT_EQ (FilterProcessor::networkOutputToDb (0.5f), -5.0f);
    EXPECT_EQ (FilterProcessor::networkOutputToDb (1.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ (FilterProcessor::networkOutputToDb (0.0f), -std::numeric_limits<float>::infinity());

    // Both polynomial branches (|ln(1 - x²)| above 6.125 is the tail, near p = 0 or 1).
    for (const auto p : { 0.0005f, 0.001f, 0.01f, 0.1f, 0.3f, 0.45f, 0.55f, 0.7f, 0.9f, 0.99f, 0.999f, 0.9995f })
    {
        // 22·√2·erfinv(2p - 1) is the standard normal quantile scaled by 22.
        const auto expected = -5.0 + 22.0 * std::sqrt (2.0) * inverseErf (2.0 * p - 1.0);
        EXPECT_NEAR (FilterProcessor::networkOutputToDb (p), expected, 2e-4 * std::abs (expected) + 1e-4) << "p = " << p;
    }
}

TEST (MaskMapping, GainIsZeroAtAndBelowMinus60AndForNaN)
{
    const auto& table = getGainTable();

    // Gain is exactly 0 at -60 dB and below, at -infinity and for NaN; one float step above -60 dB
    // already reads the table.
    EXPECT_EQ (FilterProcessor::dbToMaskGain (-60.0f), 0.0f);
    EXPECT_EQ (FilterProcessor::dbToMaskGain (-1000.0f), 0.0f);
    EXPECT_EQ (FilterProcessor::dbToMaskGain (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (FilterProcessor::dbToMaskGain (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_NEAR (FilterProcessor::dbToMaskGain (std::nextafter (-60.0f, 0.0f)), table.processSample (-60.0f), 1e-9f);
    EXPECT_EQ (FilterProcessor::dbToMaskGain (-5.0f), table.processSample (-5.0f));
    EXPECT_EQ (FilterProcessor::dbToMaskGain (40.0f), snrDbToGain (40.0f));
    // +infinity and anything from 40 dB up give the table's top value.
    EXPECT_EQ (FilterProcessor::dbToMaskGain (std::numeric_limits<float>::infinity()), snrDbToGain (40.0f));
}
