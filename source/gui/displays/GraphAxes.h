#pragma once

#include <cmath>

#include "SpectrumLayout.h"

// Geometry of the gain view's two axes, its current dB range and the curve's smoothing factor.
// Owned by GainVisualizer; GainGraph updates it and BandVisualizer reads it.
struct GraphAxes
{
    float smoothing = 0.4f;
    int xMargin = 2;
    int topMargin = 10;
    int bottomMargin = 8;
    float minBin = 3.0f;
    float maxBin = (float) SpectrumLayout::maskBins;
    float logMinBin = std::log (3.0f);
    float logMaxBin = std::log ((float) SpectrumLayout::maskBins);
    float logMinHz = 1.0f;
    float logMaxHz = 1.0f;
    float minDb = -65.0f;
    float maxDb = 0.0f;
};

// Position of t along the plot: 0 at the left margin, 1 at the right one. t must already lie in [0, 1].
inline float graphXForProportion (const GraphAxes& axes, float t, int width) noexcept
{
    return (float) axes.xMargin + t * (float) (width - 2 * axes.xMargin);
}

// Proportion along a logarithmic axis from lowLog to highLog. A value of 0 or NaN, or an axis whose limits are
// equal or not yet known (before the first update), lands at the left end; values beyond the axis at the
// nearer end.
inline float logAxisProportion (float value, float lowLog, float highLog) noexcept
{
    const float span = highLog - lowLog;

    if (value == 0.0f || std::isnan (value) || ! (span > 0.0f) || ! std::isfinite (span))
        return 0.0f;

    const float t = (std::log (value) - lowLog) / span;

    if (std::isnan (t))
        return 0.0f;

    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Mapping of a frequency in Hz to x, in the pixels of a component of the given width.
inline float graphXForFrequency (const GraphAxes& axes, float hz, int width) noexcept
{
    return graphXForProportion (axes, logAxisProportion (hz, axes.logMinHz, axes.logMaxHz), width);
}
