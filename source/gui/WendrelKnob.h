#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The editor's rotary knob: vertical drag, an editable value text inside the ring, a caption above it.
// A click that does not drag opens the value text for editing when it lands on the text, and otherwise
// turns the knob to the clicked angle.
class WendrelKnob : public juce::Slider
{
public:
    class WendrelNewKnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        WendrelNewKnobLookAndFeel();
        ~WendrelNewKnobLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

        // The value box this look-and-feel built last; the slider owns it and replaces it on every rebuild.
        juce::Label* valueBox = nullptr;
    };

    WendrelKnob();
    ~WendrelKnob() override;

    void mouseUp (const juce::MouseEvent&) override;

    // Typed text that reads as not-a-number keeps the current value; any other reading, 0 for text that holds
    // no number, goes to the slider, which limits it to the range.
    double getValueFromText (const juce::String& text) override;

    void setFontSize (int size);

    juce::Label captionLabel;
    WendrelNewKnobLookAndFeel knobLookAndFeel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    void jumpTo (juce::Point<int> press);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendrelKnob)
};
