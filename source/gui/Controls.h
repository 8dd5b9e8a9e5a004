#pragma once

#include "LevelMeters.h"
#include "UIContext.h"
#include "WendrelKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main knob row: Sensitivity, Reduction and Make-Up, with the level bars around the Make-Up knob.
class Controls : public juce::Component
{
public:
    explicit Controls (UIContext& context);
    ~Controls() override = default;

    void resized() override;

    // The Reduction knob's texts: "INF" above 59.9, else the number directly followed by "dB".
    static juce::String reductionTextFromValue (double value);
    static double reductionValueFromText (const juce::String& text);

    WendrelKnob sensitivityKnob;
    WendrelKnob reductionKnob;
    WendrelKnob makeupKnob;
    LevelMeters levelMeters;
    UIContext& context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controls)
};
