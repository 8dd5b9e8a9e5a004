#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A compact drop-down box with its caption attached on its left, in a dark scheme with a 12-point font.
class ComboBoxWithLabel : public juce::ComboBox
{
public:
    class BoxLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        juce::Font getPopupMenuFont() override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
    };

    ComboBoxWithLabel();
    ~ComboBoxWithLabel() override;

    juce::Label captionLabel;
    BoxLookAndFeel boxLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxWithLabel)
};
