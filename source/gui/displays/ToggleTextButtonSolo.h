#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle button that draws nothing but a centred text: red when on, grey when off.
class ToggleTextButtonSolo : public juce::ToggleButton
{
public:
    class ToggleTextButtonLF : public juce::LookAndFeel_V3
    {
    public:
        ~ToggleTextButtonLF() override;

        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                               bool highlighted, bool down) override;
        void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                          bool ticked, bool enabled, bool highlighted, bool down) override;

        // Returns the colour of the text for the given state (ARGB).
        static juce::Colour textColourFor (bool ticked, bool highlighted) noexcept;

        juce::String text;
        // -1: 0.9 times the button's height.
        int fontSize = -1;
    };

    ToggleTextButtonSolo();
    ~ToggleTextButtonSolo() override;

    ToggleTextButtonLF buttonLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleTextButtonSolo)
};
