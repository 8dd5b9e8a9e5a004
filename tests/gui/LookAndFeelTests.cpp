/*
 * Checks WendrelLookandFeel: its colour table over LookAndFeel_V4's dark scheme, its default
 * typeface, and drawing and sizing methods called directly. drawInto hands each drawing call a
 * cleared ARGB image, so any pixel a method leaves alone reads alpha 0, and the probes tell drawn
 * pixels from untouched ones. The alert window is compared against the V2 base class's own layout
 * built with the same fonts.
 */
#include "GuiTestSupport.h"
#include "WendrelLookandFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}
} // namespace

TEST (SharedLookAndFeel, SetsTheEighteenColoursOverTheDarkScheme)
{
    WendrelLookandFeel lnf;
    const std::pair<int, juce::uint32> expected[] = {
        { juce::AlertWindow::backgroundColourId, 0xff000000 },
        { juce::ProgressBar::backgroundColourId, 0xff464646 },
        { juce::ProgressBar::foregroundColourId, 0xff00ffff },
        { juce::Slider::thumbColourId, 0xff00ffff },
        { juce::TextButton::buttonColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xff000000 },
        { juce::TextEditor::outlineColourId, 0xffffffff },
        { juce::ComboBox::outlineColourId, 0xff00ffff },
        { juce::HyperlinkButton::textColourId, 0xff00c8e6 },
        { juce::ListBox::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff141414 },
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::TableHeaderComponent::textColourId, 0xffffffff },
        { juce::TableHeaderComponent::backgroundColourId, 0xff1e1e1e },
        { juce::TableHeaderComponent::outlineColourId, 0xff000000 },
        { juce::TableHeaderComponent::highlightColourId, 0xff000000 },
        { juce::ScrollBar::thumbColourId, 0xff00ffff },
    };

    // Failures print the id in hex to tell the eighteen entries apart.
    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // An entry left alone keeps the V4 dark scheme's value.
    juce::LookAndFeel_V4 plain;
    EXPECT_EQ (lnf.findColour (juce::Label::textColourId), plain.findColour (juce::Label::textColourId));
}

TEST (SharedLookAndFeel, DefaultFontsResolveToTheEmbeddedRoboto)
{
    WendrelLookandFeel lnf;
    // A font with no typeface name is resolved by the look-and-feel itself.
    const auto typeface = lnf.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
}

TEST (SharedLookAndFeel, TickBoxIsARoundedOutlineWithACyanDiscWhenTicked)
{
    WendrelLookandFeel lnf;
    juce::ToggleButton button;

    const auto ticked = drawInto (20, 20, [&] (juce::Graphics& g)
                                  { lnf.drawTickBox (g, button, 0.0f, 0.0f, 10.0f, 10.0f, true, true, false, false); });
    // When ticked, the box centre (5, 5) is inside the disc and reads opaque cyan; unticked, it
    // stays empty while the outline marks the top edge.
    EXPECT_EQ (ticked.getPixelAt (5, 5).getARGB(), 0xff00ffff);

    const auto unticked = drawInto (20, 20, [&] (juce::Graphics& g)
                                    { lnf.drawTickBox (g, button, 0.0f, 0.0f, 10.0f, 10.0f, false, true, false, false); });
    EXPECT_EQ (unticked.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_GT (unticked.getPixelAt (5, 0).getAlpha(), 0) << "outline along the top edge";

    // The disc is inset by 3 on every side: a 10 x 10 box shows a 4 x 4 disc.
    EXPECT_EQ (ticked.getPixelAt (2, 5).getARGB(), unticked.getPixelAt (2, 5).getARGB());
}

TEST (SharedLookAndFeel, ToggleButtonDrawsItsTickBoxAtTheSizeOfItsFont)
{
    WendrelLookandFeel lnf;
    juce::ToggleButton button ("x");
    button.setLookAndFeel (&lnf);
    button.setSize (100, 16);
    button.setToggleState (true, juce::dontSendNotification);

    // 16 px high: 12 px font, a 13.2 px tick box at (4, 1.4), so its disc is centred at (10.6, 8).
    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (10, 8).getARGB(), 0xff00ffff);
    // x 2 is left of the tick box, which starts at 4.
    EXPECT_EQ (image.getPixelAt (2, 8).getAlpha(), 0);
    button.setLookAndFeel (nullptr);
}

TEST (SharedLookAndFeel, SizingAToggleToItsTextUsesUpTo15PixelFonts)
{
    WendrelLookandFeel lnf;
    const juce::String text ("Spectral");

    // Heights 24 and 40 both give a 15 px font, the cap in the test's name.
    for (const auto& [height, fontHeight] : { std::pair<int, float> { 16, 12.0f }, { 24, 15.0f }, { 40, 15.0f } })
    {
        juce::ToggleButton button (text);
        button.setSize (10, height);
        lnf.changeToggleButtonWidthToFitText (button);

        const auto textWidth = (int) std::ceil (juce::Font (fontHeight).getStringWidthFloat (text));
        // Width is the text plus the tick box plus 14; at 16 px that is ceil (text width) +
        // roundToInt (13.2) = 13, plus 14. The height is left as it was.
        EXPECT_EQ (button.getWidth(), textWidth + juce::roundToInt (fontHeight * 1.1f) + 14) << "height " << height;
        EXPECT_EQ (button.getHeight(), height);
    }
}

TEST (SharedLookAndFeel, AlertWindowIsTwentyPixelsTallerAroundTheSameCentreWithButtonsLower)
{
    // JUCE lays an alert window out on the screen it would appear on.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    WendrelLookandFeel lnf;

    // JUCE's own layout with the same fonts is the reference.
    std::unique_ptr<juce::AlertWindow> reference (lnf.juce::LookAndFeel_V2::createAlertWindow ("Title", "A message", "OK", "Cancel", {},
                                                                         juce::MessageBoxIconType::NoIcon, 2, nullptr));
    std::unique_ptr<juce::AlertWindow> ours (lnf.createAlertWindow ("Title", "A message", "OK", "Cancel", {},
                                                                  juce::MessageBoxIconType::NoIcon, 2, nullptr));

    const auto before = reference->getBounds();
    // The window is 20 px taller and 10 px higher, so its centre stays where the reference put it.
    EXPECT_EQ (ours->getBounds(), before.withY (before.getY() - 10).withHeight (before.getHeight() + 20));

    int buttons = 0;

    for (int i = 0; i < ours->getNumChildComponents(); ++i)
    {
        if (dynamic_cast<juce::TextButton*> (ours->getChildComponent (i)) == nullptr)
            continue;

        ++buttons;
        // Children are compared by index, so both windows must list them in the same order; each
        // button sits 10 px lower.
        EXPECT_EQ (ours->getChildComponent (i)->getY(), reference->getChildComponent (i)->getY() + 10);
    }

    EXPECT_EQ (buttons, 2);
    EXPECT_EQ (lnf.getAlertWindowTitleFont().getHeight(), 17.0f);
    EXPECT_TRUE (lnf.getAlertWindowTitleFont().isBold());
    EXPECT_EQ (lnf.getAlertWindowMessageFont().getHeight(), 14.0f);
    EXPECT_EQ (lnf.getAlertWindowFont().getHeight(), 16.0f);
}

TEST (SharedLookAndFeel, PopupSeparatorIsAFaintOnePixelLineInsetFiveAtBothEnds)
{
    WendrelLookandFeel lnf;
    // With the separator flag set, only the separator line is drawn across the 9 px row.
    const auto image = drawInto (100, 9, [&] (juce::Graphics& g)
                                 { lnf.drawPopupMenuItem (g, { 0, 0, 100, 9 }, true, true, false, false, false,
                                                          {}, {}, nullptr, nullptr); });

    // The line is white at alpha 0x4c. It runs from x 5 to 94, 5 px in from each end of 100, and
    // only on row 4, the middle of 9.
    EXPECT_EQ (image.getPixelAt (50, 4).getAlpha(), 0x4c);
    EXPECT_EQ (image.getPixelAt (50, 4).withAlpha ((juce::uint8) 0xff).getARGB(), 0xffffffff);
    EXPECT_EQ (image.getPixelAt (5, 4).getAlpha(), 0x4c);
    EXPECT_EQ (image.getPixelAt (94, 4).getAlpha(), 0x4c);
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (95, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);
}

TEST (SharedLookAndFeel, HighlightFillsOnlyActiveItems)
{
    WendrelLookandFeel lnf;
    // Highlighted in both cases; only the active flag differs.
    const auto draw = [&] (bool active)
    {
        return drawInto (100, 20, [&] (juce::Graphics& g)
                         { lnf.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, active, true, false, false,
                                                  "Item", {}, nullptr, nullptr); });
    };

    // (95, 10) is far right of the text, so it shows the fill alone: 0xff141414, the highlighted
    // background from the colour table.
    EXPECT_EQ (draw (true).getPixelAt (95, 10).getARGB(), 0xff141414);
    EXPECT_EQ (draw (false).getPixelAt (95, 10).getAlpha(), 0);
}

TEST (SharedLookAndFeel, IdealPopupItemSizes)
{
    WendrelLookandFeel lnf;
    const auto font = lnf.getPopupMenuFont();
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat ("Hide All"));

    struct Case { bool separator; int standardHeight; int width; int height; };
    // Separators are 10 high with no standard height and 2 with one, and 50 wide either way. Items
    // are 17 high and text + 34 wide by default, or the standard 25 high and text + 50 wide.
    const Case cases[] = {
        { true, 0, 50, 10 },
        { true, 25, 50, 2 },
        { false, 0, textWidth + 34, 17 },
        { false, 25, textWidth + 50, 25 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 means a value the method leaves unset fails the check.
        int width = -1, height = -1;
        lnf.getIdealPopupMenuItemSize ("Hide All", c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << "separator " << c.separator << ", standard height " << c.standardHeight;
        EXPECT_EQ (height, c.height) << "separator " << c.separator << ", standard height " << c.standardHeight;
    }
}

TEST (SharedLookAndFeel, ComboBoxTextSitsAlongTheBottomInCyanBesideAChevron)
{
    WendrelLookandFeel lnf;
    juce::ComboBox box;
    box.setSize (100, 30);
    juce::Label label;
    lnf.positionComboBoxText (box, label);

    // In a 100 x 30 box the 14 px label rests on the bottom (30 - 14 = 16) and is 88 wide from x
    // 1.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 16, 88, 14));
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xff00ffff);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::bottomLeft);
    EXPECT_EQ (label.getFont().getHeight(), 14.0f);

    // No item selected: the chevron runs from x 10 to x 18 with its tip at (14, h/2 + 3); nothing else is drawn.
    const auto image = drawInto (100, 30, [&] (juce::Graphics& g)
                                 { lnf.drawComboBox (g, 100, 30, false, 0, 0, 0, 0, box); });
    // (14, 17) is just above the tip at (14, 18), on the chevron. The middle and the corner stay
    // empty, so no background or outline is painted.
    EXPECT_GT (image.getPixelAt (14, 17).getAlpha(), 0x40);
    EXPECT_EQ (image.getPixelAt (50, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
