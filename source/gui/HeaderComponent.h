#pragma once

#include "HeaderControls.h"
#include "TitleComponent.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip across the top of the editor: logo, title and the three mode toggles.
// A press on the logo calls onClick.
class HeaderComponent : public juce::Component
{
public:
    explicit HeaderComponent (UIContext& context);
    ~HeaderComponent() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Image logoImage;
    juce::ImageComponent logo;
    TitleComponent title;
    UIContext& context;
    HeaderControls controls;
    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
