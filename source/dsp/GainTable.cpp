/*
 * Computes the log-spectral amplitude gain for an a-priori SNR in dB, and caches it in one
 * process-wide lookup table. snrDbToGain converts dB to a power ratio ξ. It then picks the power
 * series or the continued fraction for -E1(ξ), depending on whether ξ is at most 5, and combines
 * the result in float. getGainTable builds the table on first use by sampling snrDbToGain at 4096
 * points, and the atomic counter records each build.
 */
#include "GainTable.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
using Extended = long double;

// Ten times the machine epsilon of the 64-bit-significand extended type, held as a float.
constexpr float relativeTolerance = 1.0842021724855044e-18f;
constexpr Extended eulerGamma = 0.57721566490153286061L;

std::atomic<int> gainTableBuilds { 0 };

/** -E1(xi) by the power series E1 = -γ - ln ξ + e^(-ξ) Σ ξ^k H_k / k!, for ξ up to 5. */
Extended negativeE1BySeries (Extended xi)
{
    const Extended epsilon = relativeTolerance;
    Extended sum = xi;
    Extended harmonic = 1;
    Extended power = xi;
    Extended factorial = 1;

    for (int k = 2;; ++k)
    {
        power *= xi;
        factorial *= static_cast<Extended> (k);
        harmonic += Extended (1) / static_cast<Extended> (k);
        const auto next = sum + (power * harmonic) / factorial;
        // Stops once adding a term changes the sum by at most the relative tolerance times the
        // sum.
        const auto converged = std::abs (next - sum) <= epsilon * std::abs (sum);
        sum = next;

        if (converged)
            break;
    }

    return (std::log (xi) + eulerGamma) - sum * std::exp (-xi);
}

/** -E1(xi) by the continued fraction e^(-ξ) / (ξ + 1 - 1² / (ξ + 3 - 2² / ...)), for ξ above 5, evaluated
    forward with the fundamental recurrences and renormalised whenever the denominator grows past 1. */
Extended negativeE1ByContinuedFraction (Extended xi)
{
    const Extended epsilon = relativeTolerance;
    Extended previousA = 0, previousB = 1;
    Extended a = std::exp (-xi), b = xi + 1;
    Extended partialDenominator = xi + 1;

    const auto hasConverged = [epsilon] (Extended olderA, Extended olderB, Extended newerA, Extended newerB)
    {
        // Compares consecutive convergents a/b without dividing: olderB·newerA − olderA·newerB is
        // their difference multiplied by both denominators.
        return std::abs (olderB * newerA - olderA * newerB) <= epsilon * std::abs (olderA * newerB);
    };

    for (std::int32_t n = 1; ! hasConverged (previousA, previousB, a, b); ++n)
    {
        // Dividing all four recurrence terms by b leaves both convergents unchanged and keeps a
        // and b from overflowing as the partial denominators grow.
        if (std::abs (b) > 1)
        {
            previousA /= b;
            a /= b;
            previousB /= b;
            b = 1;
        }

        partialDenominator += Extended (2.0f);
        const auto partialNumerator = static_cast<Extended> (-(n * n));
        const auto nextA = partialDenominator * a + partialNumerator * previousA;
        const auto nextB = partialDenominator * b + partialNumerator * previousB;
        previousA = a;
        previousB = b;
        a = nextA;
        b = nextB;
    }

    // a / b approximates E1(ξ), so it is negated to match the sign of the series branch.
    return -a / b;
}

juce::dsp::LookupTableTransform<float> buildGainTable()
{
    ++gainTableBuilds;
    return juce::dsp::LookupTableTransform<float> (snrDbToGain, -60.0f, 40.0f, 4096);
}
} // namespace

float snrDbToGain (float snrDb)
{
    constexpr float smallest = 1e-12f;
    const auto power = std::pow (10.0f, snrDb / 10.0f);
    // Clamps ξ so that ln ξ stays finite. At -60 dB the power is 1e-6 and passes unchanged; only
    // much lower inputs reach the floor.
    const auto xi = power < smallest ? smallest : power;
    const auto onePlusPower = 1.0f + power;
    const auto denominator = onePlusPower < smallest ? smallest : onePlusPower;

    const auto xiExtended = static_cast<Extended> (xi);
    const auto negativeE1 = xi <= 5.0f ? negativeE1BySeries (xiExtended)
                                       : negativeE1ByContinuedFraction (xiExtended);

    // Example: 0 dB gives ξ = 1, which takes the series branch. E1(1) is about 0.219, so the gain
    // is 0.5 × exp(0.110), about 0.558.
    return std::exp (-0.5f * static_cast<float> (negativeE1)) * (xi / denominator);
}

const juce::dsp::LookupTableTransform<float>& getGainTable()
{
    // A function-local static is initialised once even under concurrent first calls, so
    // buildGainTable runs once per process.
    static const auto table = buildGainTable();
    return table;
}

int getGainTableBuildCount() noexcept
{
    return gainTableBuilds.load();
}
