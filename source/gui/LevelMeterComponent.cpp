/*
 * Turns linear energies into a bar level and colour: each update smooths the energy, tracks a peak
 * that jumps up at once and decays, maps both to 0..1 on a decibel scale, tints the bar from the
 * peak and repaints only on a visible change.
 */
#include "LevelMeterComponent.h"

#include <cmath>

LevelMeterComponent::LevelMeterComponent()
{
    // Opaque is correct because paint fills the whole area black first.
    setOpaque (true);
}

float LevelMeterComponent::mapToLevel (float energy)
{
    if (energy == 0.0f)
        return 0.0f;

    // Energy 1 gives 55/56, about 0.98; 10^-5.5 gives 0; 10^0.1 gives 1, the top of the scale.
    auto mapped = (10.0f * std::log10 (energy) + 55.0f) / 56.0f;
    mapped = juce::jmin (mapped, 1.0f);
    return mapped < 0.0f ? 0.0f : mapped;
}

juce::Colour LevelMeterComponent::colourForPeak (float peak)
{
    // Written as a negation, so a NaN peak also falls back to plain cyan.
    if (! ((double) peak > 0.9))
        return juce::Colour (0xff00ffff);

    // Above 0.9 the bar shifts linearly to red, fully red at 0.95: a peak of 0.925 gives t = 0.5,
    // red 127 and green-blue 127.
    auto t = (float) (((double) peak - 0.9) * 20.0);
    t = juce::jmin (t, 1.0f);

    if (t < 0.0f)
        t = 0.0f;

    const auto red = (juce::uint8) (int) (t * 255.0f);
    const auto greenBlue = (juce::uint8) (int) ((1.0 - (double) t) * 255.0);
    return juce::Colour (red, greenBlue, greenBlue, (juce::uint8) 0xff);
}

void LevelMeterComponent::updateLevel (float energy)
{
    // One NaN would stay in the smoothing for good and freeze the bar: treat unusable input as silence.
    if (! std::isfinite (energy) || energy < 0.0f)
        energy = 0.0f;

    // One-pole smoothing: each update moves 15 % of the way from the held value toward the new
    // energy.
    smoothedEnergy = smoothing * energy + (1.0f - smoothing) * smoothedEnergy;

    // A new peak is taken at once; otherwise the held peak moves 12 % of the way toward the
    // current energy on each update.
    if (energy > peakEnergy)
        peakEnergy = energy;
    else
        peakEnergy = peakRelease * energy + (1.0f - peakRelease) * peakEnergy;

    level = mapToLevel (smoothedEnergy);
    peakLevel = mapToLevel (peakEnergy);
    barColour = colourForPeak (peakLevel);

    // Changes of 0.001 or less in the bar level skip the repaint, though the colour may still have
    // changed.
    if (std::abs ((double) lastLevel - (double) level) > 0.001)
        repaint();

    lastLevel = level;
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff505050));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
    g.setColour (barColour);

    // The border is already drawn, so a NaN level still shows an empty frame.
    if (std::isnan (level))
        return;

    const auto innerHeight = height - 2 * margin;

    // A meter too short for its margins has no room for a bar.
    if (innerHeight <= 0)
        return;

    // The bar hangs from the bottom: the gap above it is the unfilled share of the inner height.
    const auto barHeight = (int) std::round (level * (float) innerHeight);
    const auto gap = (int) std::round ((1.0f - level) * (float) innerHeight);
    g.fillRect (margin, margin + gap, width - 2 * margin, barHeight);
}
