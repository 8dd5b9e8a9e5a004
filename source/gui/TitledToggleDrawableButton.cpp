#include "TitledToggleDrawableButton.h"

TitledToggleDrawableButton::TitledToggleDrawableButton()
{
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (toggleButton);
    titleLabel.setText ({}, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    titleLabel.setJustificationType (juce::Justification::centred);
}

void TitledToggleDrawableButton::resized()
{
    titleLabel.setBounds (0, 0, getWidth(), 13);
    // The 3-pixel strip under the caption belongs to this component, which ignores clicks.
    toggleButton.setBounds (0, 16, getWidth(), getHeight() - 16);
}
