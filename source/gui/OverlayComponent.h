#pragma once

#include "AboutWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The translucent click catcher over the editor while the About window is open: a click closes the window.
class OverlayComponent : public juce::Component
{
public:
    explicit OverlayComponent (juce::Component::SafePointer<AboutWindow>& aboutWindow);
    ~OverlayComponent() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Component::SafePointer<AboutWindow>& aboutWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
