#include "HeaderComponent.h"

#include <PelloraResources.h>

HeaderComponent::HeaderComponent (UIContext& contextToUse)
    : context (contextToUse), controls (contextToUse)
{
    addAndMakeVisible (title);
    // The product word, a hair space (U+200A) and a superscript two (U+00B2).
    title.setText (juce::String (juce::CharPointer_UTF8 ("Pellora\xe2\x80\x8a\xc2\xb2")), juce::dontSendNotification);
    title.setJustificationType (juce::Justification::bottomLeft);
    title.setBorderSize (juce::BorderSize<int> (0, 2, 0, 0));

    addAndMakeVisible (logo);
    addAndMakeVisible (controls);

    logoImage = juce::ImageCache::getFromMemory (PelloraResources::logo_png, PelloraResources::logo_pngSize);
    logo.setImage (logoImage, juce::RectanglePlacement::centred);

    // The header hears the logo's presses; its own empty middle lets clicks through to what lies behind.
    logo.addMouseListener (this, false);
    setInterceptsMouseClicks (false, true);
}

void HeaderComponent::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void HeaderComponent::paint (juce::Graphics&) {}

void HeaderComponent::resized()
{
    auto area = getLocalBounds();
    logo.setBounds (area.removeFromLeft (48));
    title.setBounds (area.removeFromLeft (150));
    controls.setBounds (area.removeFromRight (250));
}
