/*
 * Clicks on this overlay delete the About window if the shared SafePointer still holds one, then
 * hide the overlay.
 */
#include "OverlayComponent.h"

OverlayComponent::OverlayComponent (juce::Component::SafePointer<AboutWindow>& aboutWindowToUse)
    : aboutWindow (aboutWindowToUse)
{
}

void OverlayComponent::mouseDown (const juce::MouseEvent&)
{
    if (auto* window = aboutWindow.getComponent())
        delete window;

    setVisible (false);
}

void OverlayComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x33ffffff));
}
