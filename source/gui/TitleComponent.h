#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The product title in the header, lettered in the embedded Montserrat Bold typeface.
class TitleComponent : public juce::Label
{
public:
    TitleComponent();
    ~TitleComponent() override;

    juce::Typeface::Ptr typeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleComponent)
};
