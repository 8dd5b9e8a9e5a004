#pragma once

#include "LevelMeterComponent.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "In" and "Out" bars beside the Make-Up knob, fed every 45 ms from the energies the audio side publishes.
class LevelMeters : public juce::Component,
                    public juce::Timer
{
public:
    explicit LevelMeters (UIContext& context);
    ~LevelMeters() override = default;

    void resized() override;
    void timerCallback() override;

    static constexpr int timerIntervalMs = 45;

    LevelMeterComponent inputMeter;
    LevelMeterComponent outputMeter;
    juce::Label inputLabel;
    juce::Label outputLabel;
    UIContext& context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeters)
};
