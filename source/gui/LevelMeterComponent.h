#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One vertical level bar: smooths the energy it is fed, holds a falling peak, and paints a bar rising
// from the bottom on a logarithmic scale from -55 dB to +1 dB.
class LevelMeterComponent : public juce::Component
{
public:
    LevelMeterComponent();
    ~LevelMeterComponent() override = default;

    void paint (juce::Graphics&) override;

    // energy: linear power as the audio side publishes it. NaN, infinite or negative values count as 0.
    void updateLevel (float energy);

    // The bar's level for a linear energy: 0 for 0, else (10 log10 e + 55) / 56 limited to [0, 1].
    static float mapToLevel (float energy);
    static juce::Colour colourForPeak (float peak);

    int margin = 2;
    float level = 0.0f;
    float peakLevel = 0.0f;
    float smoothedEnergy = 0.0f;
    float smoothing = 0.15f;
    float peakRelease = 0.12f;
    float peakEnergy = 0.0f;
    float lastLevel = 0.0f;
    juce::Colour barColour { 0xff00ffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};
