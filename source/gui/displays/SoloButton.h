#pragma once

#include "ToggleTextButtonSolo.h"
#include "UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The "solo" toggle of one Spectral Focus band, bound to "solo_band": on exactly while that band is soloed.
class SoloButton : public ToggleTextButtonSolo
{
public:
    SoloButton (UIContext& context, int band);
    ~SoloButton() override;

    int band = 0;
    UIContext& context;
    juce::ParameterAttachment soloAttachment;
    std::atomic<float>* soloValue = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloButton)
};
