#include "LayerNorm.h"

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
    const auto variance = squares / count;

    const auto deviationScale = static_cast<float> (std::sqrt (static_cast<double> (variance) + 0.001));

    for (int i = 0; i < n; ++i)
        destination[i] = (source[i] - mean) / deviationScale;
}

void layerNorm32 (float* destination, const float* source) noexcept
{
    layerNorm (destination, source, 32);
}
