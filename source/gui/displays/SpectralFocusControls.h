#pragma once

#include "SpectralFocusBand.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Spectral Focus strip: the LOW, MID and HIGH band panels side by side.
class SpectralFocusControls : public juce::Component
{
public:
    explicit SpectralFocusControls (UIContext& context);
    ~SpectralFocusControls() override;

    void resized() override;

    UIContext& context;
    SpectralFocusBand band1;
    SpectralFocusBand band2;
    SpectralFocusBand band3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralFocusControls)
};
