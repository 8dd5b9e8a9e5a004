#pragma once

#include <algorithm>

/** Layer normalisation without gain or offset: (v − mean) / sqrt(biased variance + 0.001).
    Both sums are single-precision and added in index order; the square root is taken in double.
    The mean and the variance are true divisions by n (for n = 384 a rounded reciprocal would differ). */
void layerNorm (float* destination, const float* source, int n) noexcept;

/** sum + source[0] + … + source[n − 1], added one by one in index order. */
float addInIndexOrder (float sum, const float* source, int n) noexcept;

/** layerNorm, given the index-order sum of the source that its mean starts from: a caller that produces
    the values piece by piece can add them up meanwhile, off the normalisation's chain of additions. */
void layerNormWithSum (float* destination, const float* source, int n, float sum) noexcept;

/** The branch normalisation over 32 values. */
void layerNorm32 (float* destination, const float* source) noexcept;

constexpr int maxInterleavedRows = 12;

/** layerNorm32 of `count` rows (at most maxInterleavedRows), each row's sums still added in index order and
    each result the same to the bit. One row's additions wait on one another; the rows' chains do not, so
    stepping all rows through each index lets them overlap. */
void layerNorm32Rows (float* const* destinations, const float* const* sources, int count) noexcept;

/** max(x, 0) with 0 for a NaN x and +0 for −0: std::max returns its first argument unless the second is larger. */
inline float relu (float x) noexcept { return std::max (0.0f, x); }

inline void applyReLU (float* destination, const float* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = relu (source[i]);
}
