/*
 * Supplies the drop-down's dark colours, its single 12-point font for box and popup menu, and its
 * own box drawing; the combo box installs this look-and-feel member on itself and removes it again
 * before destruction.
 */
#include "ComboBoxWithLabel.h"

namespace
{
juce::Font boxFont()
{
    return juce::Font (12.0f, juce::Font::plain);
}
} // namespace

juce::Font ComboBoxWithLabel::BoxLookAndFeel::getPopupMenuFont()
{
    return boxFont();
}

juce::Font ComboBoxWithLabel::BoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return boxFont();
}

void ComboBoxWithLabel::BoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                                      int, int, int, int, juce::ComboBox& box)
{
    // Square corners inside a property panel's choice row; elsewhere 3 px rounded corners.
    const auto cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half-pixel offset and one-pixel-smaller size keep the 1 px outline inside the bounds;
    // jmax stops a zero-sized box giving a negative rectangle.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerSize, 1.0f);

    // Integer division first, so the arrow sits on a whole pixel: a height of 21 gives a middle of
    // 10.
    const auto middle = (float) (height / 2);
    juce::Path arrow;
    // A downward triangle 10 px wide and 5 px tall whose tip is 12 px from the right edge.
    arrow.startNewSubPath (w - 17.0f, middle - 2.0f);
    arrow.lineTo (w - 12.0f, middle + 3.0f);
    arrow.lineTo (w - 7.0f, middle - 2.0f);
    arrow.closeSubPath();

    // The arrow is nearly opaque when enabled and faint when disabled, whatever alpha the colour
    // itself carries.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId)
                     .withAlpha ((juce::uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.fillPath (arrow);
}

ComboBoxWithLabel::ComboBoxWithLabel()
{
    boxLookAndFeel.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff323232));
    boxLookAndFeel.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff323232));
    boxLookAndFeel.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc8c8c8));
    boxLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    boxLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colour (0xff00c8c8));
    boxLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    boxLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff141414));
    boxLookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);

    // The look-and-feel is a member, so the box points at its own object and needs no shared
    // instance.
    setLookAndFeel (&boxLookAndFeel);

    // Attached on the left; the label follows the box's position but is not one of its children.
    captionLabel.attachToComponent (this, true);
    captionLabel.setFont (boxFont());
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffc8c8c8));
}

ComboBoxWithLabel::~ComboBoxWithLabel()
{
    // Detach before members are destroyed, since the ComboBox base outlives the boxLookAndFeel
    // member and must not be left pointing at it.
    setLookAndFeel (nullptr);
}
