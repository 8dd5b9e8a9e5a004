#pragma once

/** The part of the spectrum that the gate's mask covers and every spectral feed to the editor carries:
    the lowest bins, whatever the FFT size (up to about 7.8 kHz at 48 kHz with 2048 points). */
namespace SpectrumLayout
{
inline constexpr int maskBins = 334;
inline constexpr int lastMaskBin = maskBins - 1;
} // namespace SpectrumLayout
