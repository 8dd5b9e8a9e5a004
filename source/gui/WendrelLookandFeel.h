/*
 * Declares a LookAndFeel_V4 variant that replaces JUCE's drawing of toggle buttons and their tick
 * boxes, popup menu items and combo boxes, builds its own alert windows and supplies the fonts for
 * alert windows and combo boxes. JUCE calls these overrides whenever a component using this
 * look-and-feel paints or lays itself out. The only data member declared is a typeface pointer.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look-and-feel, shared by every processor of the host process through a
// juce::SharedResourcePointer and made JUCE's default before an editor is built.
class WendrelLookandFeel : public juce::LookAndFeel_V4
{
public:
    WendrelLookandFeel();
    ~WendrelLookandFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    // Like the base class, it returns the size through the two reference out-parameters rather
    // than a return value.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    // A reference-counted pointer, so the typeface stays alive at least as long as this object
    // holds it.
    juce::Typeface::Ptr typeface;

    // Copying is disabled, and in debug builds JUCE's leak detector counts live instances.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendrelLookandFeel)
};
