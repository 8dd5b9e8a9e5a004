/*
 * Layer normalisation without gain or offset. The index-order sum gives the mean, a second pass
 * adds up the squared deviations, and each value is divided by sqrt(variance + 0.001). layerNorm
 * works out the sum itself, while layerNormWithSum takes one that the caller added up.
 * layerNorm32Rows handles a full set of twelve 32-value rows by stepping them together, and
 * smaller counts one row at a time. Each row keeps the same order of additions on either path, so
 * both paths give the same bits.
 */
#include "LayerNorm.h"

#include <cassert>
#include <cstddef>
#include <cmath>

float addInIndexOrder (float sum, const float* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sum += source[i];

    return sum;
}

void layerNorm (float* destination, const float* source, int n) noexcept
{
    layerNormWithSum (destination, source, n, addInIndexOrder (0.0f, source, n));
}

namespace
{
float deviationScale (float squares, float count) noexcept
{
    const auto variance = squares / count;
    // The 0.001 is added in double and the root is rounded to float once. A constant row has
    // variance 0 and gets scale sqrt(0.001) ≈ 0.0316, so it normalises to zeros instead of
    // dividing by zero.
    return static_cast<float> (std::sqrt (static_cast<double> (variance) + 0.001));
}

void normalise (float* destination, const float* source, int n, float mean, float scale) noexcept
{
    // A true division per element, not a multiplication by a rounded 1/scale, so every result is
    // the correctly rounded quotient.
    for (int i = 0; i < n; ++i)
        destination[i] = (source[i] - mean) / scale;
}
} // namespace

void layerNormWithSum (float* destination, const float* source, int n, float sum) noexcept
{
    const auto count = static_cast<float> (n);
    const auto mean = sum / count;

    float squares = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto deviation = source[i] - mean;
        squares += deviation * deviation;
    }

    normalise (destination, source, n, mean, deviationScale (squares, count));
}

void layerNorm32 (float* destination, const float* source) noexcept
{
    layerNorm (destination, source, 32);
}

namespace
{
/** With the row count known here, the rows' running sums stay in registers. */
template <std::size_t count>
void layerNorm32RowsOf (float* const* destinations, const float* const* sources) noexcept
{
    constexpr int n = 32;
    constexpr auto width = static_cast<float> (n);

    // The outer loop runs over the index, so each row still adds its values in order 0…31, exactly
    // as layerNorm32 would.
    float sums[count] {};
    for (int i = 0; i < n; ++i)
        for (std::size_t r = 0; r < count; ++r)
            sums[r] += sources[r][i];

    float means[count] {};
    for (std::size_t r = 0; r < count; ++r)
        means[r] = sums[r] / width;

    float squares[count] {};
    for (int i = 0; i < n; ++i)
        for (std::size_t r = 0; r < count; ++r)
        {
            const auto deviation = sources[r][i] - means[r];
            squares[r] += deviation * deviation;
        }

    for (std::size_t r = 0; r < count; ++r)
        normalise (destinations[r], sources[r], n, means[r], deviationScale (squares[r], width));
}
} // namespace

void layerNorm32Rows (float* const* destinations, const float* const* sources, int count) noexcept
{
    assert (count <= maxInterleavedRows);

    // Only a count of exactly 12 takes the interleaved template. A count of 5, say, makes five
    // separate layerNorm32 calls, and a count of 0 writes nothing.
    if (count == maxInterleavedRows)
    {
        layerNorm32RowsOf<static_cast<std::size_t> (maxInterleavedRows)> (destinations, sources);
        return;
    }

    for (int r = 0; r < count; ++r)
        layerNorm32 (destinations[r], sources[r]);
}
