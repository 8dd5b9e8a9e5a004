#pragma once

#include <juce_dsp/juce_dsp.h>

/** Gain of the log-spectral amplitude rule for an a-priori SNR of x dB: ξ / (1 + ξ) × exp(E1(ξ) / 2),
    with ξ = 10^(x / 10) and the exponential integral E1 evaluated in extended precision.
    Slow: called only while the table is built. */
float snrDbToGain (float snrDb);

/** The process-wide dB-to-gain table over -60 ... 40 dB (4096 points), built on the first call,
    thread-safely; read with processSample (clamped, linear interpolation). */
const juce::dsp::LookupTableTransform<float>& getGainTable();

/** How many times the table has been built in this process (1 once it exists). */
int getGainTableBuildCount() noexcept;
