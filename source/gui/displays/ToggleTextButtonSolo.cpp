/*
 * Draws the button as nothing but its look-and-feel's text, centred over the whole bounds.
 * drawToggleButton dims a disabled button and hands the full bounds to drawTickBox, which picks
 * the font height and colour and draws the text. The constructor installs the member
 * look-and-feel, and the destructor removes it.
 */
#include "ToggleTextButtonSolo.h"

ToggleTextButtonSolo::ToggleTextButtonLF::~ToggleTextButtonLF() = default;

juce::Colour ToggleTextButtonSolo::ToggleTextButtonLF::textColourFor (bool ticked, bool highlighted) noexcept
{
    // A ticked button uses one colour pair and an unticked one the other; highlighting picks the
    // second colour of the pair.
    if (ticked)
        return juce::Colour (highlighted ? 0xffdc0000 : 0xffff0000);

    return juce::Colour (highlighted ? 0xffa0a0a0 : 0xff787878);
}

void ToggleTextButtonSolo::ToggleTextButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                 bool highlighted, bool down)
{
    // The opacity is set before drawTickBox runs, so the text is drawn at half strength too.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                 button.getToggleState(), button.isEnabled(), highlighted, down);
}

void ToggleTextButtonSolo::ToggleTextButtonLF::drawTickBox (juce::Graphics& g, juce::Component& component,
                                                            float, float, float w, float h,
                                                            bool ticked, bool, bool highlighted, bool)
{
    // The default of -1 scales with the component's own height, not with h: a 20-pixel-high button
    // gets an 18-point font.
    const float height = fontSize != -1 ? (float) fontSize : 0.9f * (float) component.getHeight();
    g.setFont (height);
    g.setColour (textColourFor (ticked, highlighted));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
}

ToggleTextButtonSolo::ToggleTextButtonSolo()
{
    // The member is built before this body runs, so the pointer is valid here.
    setLookAndFeel (&buttonLookAndFeel);
}

ToggleTextButtonSolo::~ToggleTextButtonSolo()
{
    // Nothing may refer to buttonLookAndFeel while it is destroyed.
    setLookAndFeel (nullptr);
}
