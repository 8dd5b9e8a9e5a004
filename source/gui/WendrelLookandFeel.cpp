/*
 * Sets up the editor's look-and-feel: embedded Roboto Regular as the default sans-serif typeface
 * and a black-and-cyan palette. It also redraws toggle buttons, alert windows, popup menu items
 * and combo boxes. drawToggleButton places text after a tick box drawn by drawTickBox, and
 * changeToggleButtonWidthToFitText sizes buttons from the same geometry with a larger font cap.
 * getIdealPopupMenuItemSize leaves room for the icon column and arrow that drawPopupMenuItem
 * reserves. drawComboBox draws only a chevron, placed after the selected text measured in the
 * 14-pixel font that getComboBoxFont and positionComboBoxText also use.
 */
#include "WendrelLookandFeel.h"

#include <PelloraResources.h>

#include <cmath>

namespace
{
// Rounding widths up keeps a measured text width from ending a fraction of a pixel short of the
// text.
float nextWholePixel (float width)
{
    return std::ceil (width);
}
} // namespace

WendrelLookandFeel::WendrelLookandFeel()
{
    typeface = juce::Typeface::createSystemTypefaceFor (PelloraResources::RobotoRegular_ttf,
                                                        (size_t) PelloraResources::RobotoRegular_ttfSize);
    // Fonts that name no typeface resolve to this one for components using this look-and-feel.
    setDefaultSansSerifTypeface (typeface);

    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff464646));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff00ffff));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ffff));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff00ffff));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff00c8e6));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff141414));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff1e1e1e));
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff00ffff));
}

WendrelLookandFeel::~WendrelLookandFeel()
{
    // Releases this look-and-feel's reference to the typeface it created.
    typeface = nullptr;
}

void WendrelLookandFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A 20-pixel-high button gets a 12-pixel font and a 13.2-pixel tick box at y 3.4, with text
    // starting at x 23.
    const auto fontSize = juce::jmin (12.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // Set after the tick box is drawn, so only the text is dimmed.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto textX = juce::roundToInt (tickWidth) + 10;
    // The width is clamped at 0 so a narrow button does not pass a negative width.
    g.drawFittedText (button.getButtonText(), textX, 0,
                      juce::jmax (0, button.getWidth() - textX - 2), button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void WendrelLookandFeel::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // Sizing uses a 15-pixel cap while drawing uses 12: buttons sized here keep some slack.
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    const juce::Font font (fontSize);

    // A 16-pixel-high button gets a 12-pixel font and a tick width of 13.2; text 40.3 pixels wide
    // gives 41 + 13 + 14 = 68.
    button.setSize ((int) nextWholePixel (font.getStringWidthFloat (button.getButtonText()))
                        + juce::roundToInt (tickWidth) + 14,
                    button.getHeight());
}

void WendrelLookandFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                      float x, float y, float w, float h,
                                      bool ticked, bool, bool, bool)
{
    // The outline uses the disabled tick colour in both states.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, 4.0f, 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colour (0xff00ffff));
        // The dot is inset 3 pixels on every side; a 13.2-pixel box gets a 7.2-pixel dot, and
        // boxes under 6 pixels get none.
        g.fillEllipse (x + 3.0f, y + 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f));
    }
}

juce::AlertWindow* WendrelLookandFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                            iconType, numButtons, associatedComponent);
    const auto bounds = window->getBounds();
    // Grows the window 10 pixels at the top and 10 at the bottom on screen, with no change to
    // child positions.
    window->setBounds (bounds.getX(), bounds.getY() - 10, bounds.getWidth(), bounds.getHeight() + 20);

    // Only text buttons move down, which adds 10 pixels of space above and below the button row;
    // other children keep their places.
    for (auto* child : window->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            child->setTopLeftPosition (child->getX(), child->getY() + 10);

    return window;
}

juce::Font WendrelLookandFeel::getAlertWindowTitleFont()   { return juce::Font (17.0f, juce::Font::bold); }
juce::Font WendrelLookandFeel::getAlertWindowMessageFont() { return juce::Font (14.0f); }
juce::Font WendrelLookandFeel::getAlertWindowFont()        { return juce::Font (16.0f); }

void WendrelLookandFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // Separators are inset 5 pixels at each side and drawn as a one-pixel line near the
        // middle: an 11-pixel row draws it at y 5.
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::jmin (r.getHeight(), juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f)));
        // 0x4c alpha is about 30% of the menu text colour.
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse
                                                       : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // Disabled items are never highlighted; their text is drawn at half alpha.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The side inset is 5 pixels, or a twentieth of the width on items under 100 pixels wide: an
    // 80-pixel item gets 4.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight();

    // The cap is the inner height itself, so the 17-pixel menu font still fits a 15-pixel row.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // A square column at the left is reserved on every item, with or without an icon or tick, so
    // all texts line up.
    auto iconArea = r.removeFromLeft (juce::jmin (r.getHeight(), r.getWidth()));

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // Only an icon adds a further gap of half the row height before the text.
        r.removeFromLeft (juce::jmin (juce::roundToInt (maxFontHeight * 0.5f), r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is fitted into the icon column narrowed by a fifth of its width on each side.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0).toFloat(),
                                                         true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the unclamped menu font, not from the font reduced to fit the
        // row.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const auto halfH = (float) (r.getY() + r.getHeight() / 2);

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowHeight * 0.5f);
        path.lineTo (x + arrowHeight * 0.6f, halfH);
        path.lineTo (x, halfH + arrowHeight * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    // Leaves 3 pixels between the text and the arrow or right edge.
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        // The shortcut shares the text's rectangle, right-aligned, in a font at 75% of its height.
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void WendrelLookandFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A standard height of 25 gives a 2-pixel separator; a standard height of 0 gives 10.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight)
        font.setHeight ((float) standardMenuItemHeight);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight());
    // Two row heights are added for the icon column and the arrow: with no standard height and the
    // 17-pixel font, text 60.2 pixels wide gives 61 + 34 = 95.
    idealWidth = (int) nextWholePixel (font.getStringWidthFloat (text)) + idealHeight * 2;
}

void WendrelLookandFeel::drawComboBox (juce::Graphics& g, int, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    // No fill and no outline: only a chevron just right of the selected item's text.
    const auto selectedText = box.getItemText (box.getSelectedItemIndex());
    // Measured in the same 14-pixel font the text label uses, so the chevron starts 10 pixels
    // after the text. With nothing selected the index is -1 and the text is empty, so the chevron
    // starts at x 10.
    const auto textWidth = nextWholePixel (juce::Font (14.0f).getStringWidthFloat (selectedText));
    // Integer halving: a height of 21 gives a middle of 10, and the V spans from middle - 1 to
    // middle + 3 and 8 pixels across.
    const auto middle = (float) (height / 2);

    juce::Path chevron;
    chevron.startNewSubPath (textWidth + 10.0f, middle - 1.0f);
    chevron.lineTo (textWidth + 14.0f, middle + 3.0f);
    chevron.lineTo (textWidth + 18.0f, middle - 1.0f);

    g.setColour (juce::Colours::white);
    g.strokePath (chevron, juce::PathStrokeType (1.0f));
}

juce::Font WendrelLookandFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f);
}

void WendrelLookandFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label fills the bottom 14 pixels and stops 11 pixels short of the right edge, with
    // bottom-aligned cyan text in the 14-pixel font.
    label.setBounds (1, box.getHeight() - 14, box.getWidth() - 12, 14);
    label.setJustificationType (juce::Justification::bottomLeft);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff00ffff));
    label.setFont (getComboBoxFont (box));
}
