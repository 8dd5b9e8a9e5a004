#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Returns source reduced (or enlarged) to width x height logical pixels at the pixel density of the display
// the editor is on, halving step by step so that no resampling step loses detail. Without a display the
// scale is 1; an invalid source or a size of zero or less gives a null image.
juce::Image rescaleForDisplay (const juce::Image& source, int width, int height);

// A toggle button drawn entirely from two vector pictures, one for each state.
class ToggleDrawableButton : public juce::ToggleButton
{
public:
    class ToggleDrawableButtonLF : public juce::LookAndFeel_V3
    {
    public:
        ~ToggleDrawableButtonLF() override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        std::unique_ptr<juce::Drawable> offDrawable;
        std::unique_ptr<juce::Drawable> onDrawable;
        float imageInset = 0.0f;
    };

    ToggleDrawableButton();
    ~ToggleDrawableButton() override;

    // Keeps copies: the caller keeps (and deletes) the drawables it passes. Does not repaint.
    void setDrawables (const juce::Drawable& offDrawable, const juce::Drawable& onDrawable);
    void setImageInset (float inset);

    ToggleDrawableButtonLF toggleLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleDrawableButton)
};
