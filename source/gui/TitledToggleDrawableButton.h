#pragma once

#include "ToggleDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A picture toggle with a small caption centred above it.
class TitledToggleDrawableButton : public juce::Component
{
public:
    TitledToggleDrawableButton();
    ~TitledToggleDrawableButton() override = default;

    void resized() override;

    ToggleDrawableButton toggleButton;
    juce::Label titleLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitledToggleDrawableButton)
};
