/*
 * Checks the header built from a prepared processor's uiContext: where the logo, title and three
 * toggles sit at full and squeezed widths, and each toggle's caption, id, tooltip and pictures. It
 * also checks icon colours that follow parameter values, which child answers a press, and the
 * title's styling. The drawable toggles and rescaleForDisplay are driven on their own, and their
 * output is judged by reading pixels of software-rendered snapshots.
 */
#include "GuiTestSupport.h"
#include "HeaderComponent.h"

#include <gtest/gtest.h>

namespace
{
struct HeaderFixture : public ::testing::Test
{
    HeaderFixture()
    {
        header.setSize (640, 49);
    }

    // The colour the toggle's picture shows at its centre.
    static juce::Colour iconColour (TitledToggleDrawableButton& toggle)
    {
        // Every pixel of the snapshot is scanned and the most opaque one kept. Strict > keeps the
        // first of equal ones, and an all-transparent picture returns the default Colour, whose
        // alpha is 0.
        const auto image = toggle.toggleButton.createComponentSnapshot (toggle.toggleButton.getLocalBounds());
        juce::Colour strongest;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        return strongest;
    }

    // Declared before header, so it exists when header binds to processor->uiContext and outlives
    // it on destruction, since members are built in order and destroyed in reverse.
    std::unique_ptr<PelloraAudioProcessor> processor = guitest::makePreparedProcessor();
    HeaderComponent header { processor->uiContext };
};

juce::Image squareImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    image.clear (image.getBounds(), colour);
    return image;
}

std::unique_ptr<juce::Drawable> squareDrawable (juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (squareImage (colour));
    return drawable;
}
} // namespace

TEST_F (HeaderFixture, LaysOutLogoTitleAndTheTogglesFromTheRight)
{
    // At 640 wide the logo takes 48 px at 0, the title 150 px after it, and the controls 250 px
    // flush right at 640 - 250 = 390. Inside the controls the toggles run right to left: bypass 50
    // at 250 - 50 = 200, then an 8 px gap, noise-only 80 at 192 - 80 = 112, and spectral focus 88
    // at 112 - 88 = 24. Each starts 3 px down.
    EXPECT_EQ (header.logo.getBounds(), juce::Rectangle<int> (0, 0, 48, 49));
    EXPECT_EQ (header.title.getBounds(), juce::Rectangle<int> (48, 0, 150, 49));
    EXPECT_EQ (header.controls.getBounds(), juce::Rectangle<int> (390, 0, 250, 49));
    EXPECT_EQ (header.controls.bypassToggle.getBounds(), juce::Rectangle<int> (200, 3, 50, 46));
    EXPECT_EQ (header.controls.noiseOnlyToggle.getBounds(), juce::Rectangle<int> (112, 3, 80, 46));
    EXPECT_EQ (header.controls.spectralFocusToggle.getBounds(), juce::Rectangle<int> (24, 3, 88, 46));
    EXPECT_EQ (header.controls.bypassToggle.toggleButton.toggleLookAndFeel.imageInset, 6.0f);
    EXPECT_EQ (header.controls.noiseOnlyToggle.toggleButton.toggleLookAndFeel.imageInset, 5.0f);

    // Only 300 - 48 - 150 = 102 px remain after logo and title, so the controls shrink to them at
    // x 198.
    header.setSize (300, 49);
    EXPECT_EQ (header.controls.getBounds(), juce::Rectangle<int> (198, 0, 102, 49));

    // In a 100 x 2 strip bypass still takes its 50, noise-only the 42 left after the 8 px gap, and
    // spectral focus nothing. The top offset stops at the strip's height of 2, and every height is
    // 0, never negative.
    header.controls.setSize (100, 2);
    EXPECT_EQ (header.controls.bypassToggle.getBounds(), juce::Rectangle<int> (50, 2, 50, 0));
    EXPECT_EQ (header.controls.noiseOnlyToggle.getBounds(), juce::Rectangle<int> (0, 2, 42, 0));
    EXPECT_EQ (header.controls.spectralFocusToggle.getBounds(), juce::Rectangle<int> (0, 2, 0, 0));
}

TEST_F (HeaderFixture, TogglesCarryTheirCaptionsIdsAndTooltips)
{
    const std::tuple<TitledToggleDrawableButton*, const char*, const char*, const char*> toggles[] = {
        { &header.controls.bypassToggle, "Bypass", "bypass", "bypass all processing" },
        { &header.controls.noiseOnlyToggle, "Noise Only", "difference", "listen to only removed noise components" },
        { &header.controls.spectralFocusToggle, "SpectralFocus", "spectralfocus",
          "switch between broadband and spectralfocus mode" },
    };

    for (const auto& [toggle, caption, id, tooltip] : toggles)
    {
        EXPECT_EQ (toggle->titleLabel.getText(), caption);
        EXPECT_EQ (toggle->toggleButton.getComponentID(), id);
        EXPECT_EQ (toggle->toggleButton.getTooltip(), tooltip);
        EXPECT_NE (toggle->toggleButton.toggleLookAndFeel.offDrawable, nullptr) << caption;
        EXPECT_NE (toggle->toggleButton.toggleLookAndFeel.onDrawable, nullptr) << caption;
    }
}

TEST_F (HeaderFixture, IconsFollowTheParametersWithoutAClick)
{
    auto& c = header.controls;
    // Loose channel thresholds classify the strongest pixel; grey needs red above 100 with red and
    // blue within 10 of each other.
    const auto isRed = [] (juce::Colour colour) { return colour.getRed() > 200 && colour.getGreen() < 60; };
    const auto isCyan = [] (juce::Colour colour) { return colour.getRed() < 60 && colour.getGreen() > 200; };
    const auto isGrey = [] (juce::Colour colour)
    { return colour.getRed() > 100 && std::abs (colour.getRed() - colour.getBlue()) < 10; };

    // At the defaults bypass reads cyan and the others grey. After the writes bypass and
    // noise-only turn red and spectral focus cyan, so each toggle has its own colour pair.
    EXPECT_TRUE (isCyan (iconColour (c.bypassToggle)));
    EXPECT_TRUE (isGrey (iconColour (c.noiseOnlyToggle)));
    EXPECT_TRUE (isGrey (iconColour (c.spectralFocusToggle)));

    // No message loop runs between these writes and the snapshots, so the icons must change within
    // the parameter write itself.
    guitest::setParameter (*processor, "bypass", 1.0f);
    guitest::setParameter (*processor, "difference", 1.0f);
    guitest::setParameter (*processor, "spectralfocus", 1.0f);

    EXPECT_TRUE (isRed (iconColour (c.bypassToggle)));
    EXPECT_TRUE (isRed (iconColour (c.noiseOnlyToggle)));
    EXPECT_TRUE (isCyan (iconColour (c.spectralFocusToggle)));

    // A click sets the parameter.
    c.bypassToggle.toggleButton.triggerClick();
    // triggerClick posts its click as a message, so the loop runs before the parameter is read.
    // The click flips bypass from the 1 set above back to 0.
    guitest::pumpMessages (30);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("bypass")->load(), 0.0f);
}

TEST_F (HeaderFixture, OnlyTheLogoTakesPressesOnTheHeadersOwnArea)
{
    // getComponentAt returns nullptr for an invisible component, so the header is made visible
    // first.
    header.setVisible (true);
    EXPECT_EQ (header.getComponentAt (10, 20), &header.logo);
    EXPECT_EQ (header.getComponentAt (300, 20), nullptr) << "the empty middle lets clicks through";
    EXPECT_EQ (header.getComponentAt (100, 30), &header.title);

    int clicks = 0;
    header.onClick = [&clicks] { ++clicks; };
    // The event's component and originator are both the logo. It goes straight to the header's
    // mouseDown, which must run onClick exactly once.
    header.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &header.logo, &header.logo,
                                        juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (clicks, 1);
}

TEST_F (HeaderFixture, TitleIsWhiteMontserratBoldAtTheBottomLeft)
{
    EXPECT_EQ (header.title.getText(), juce::String (juce::CharPointer_UTF8 ("Pellora\xe2\x80\x8a\xc2\xb2")));
    EXPECT_EQ (header.title.getFont().getHeight(), 25.0f);
    EXPECT_TRUE (header.title.getFont().getTypefacePtr()->getName().startsWith ("Montserrat"));
    EXPECT_EQ (header.title.findColour (juce::Label::textColourId).getARGB(), 0xffffffff);
    EXPECT_EQ (header.title.getJustificationType(), juce::Justification::bottomLeft);
    EXPECT_EQ (header.title.getBorderSize(), juce::BorderSize<int> (0, 2, 0, 0));
    EXPECT_TRUE (header.logoImage.isValid());
    EXPECT_EQ (header.logoImage.getWidth(), 96);
}

TEST (TitledToggle, PlacesTheCaptionAboveThePictureButton)
{
    TitledToggleDrawableButton toggle;
    EXPECT_EQ (toggle.getNumChildComponents(), 2);
    EXPECT_EQ (toggle.titleLabel.getFont().getHeight(), 13.0f);
    EXPECT_EQ (toggle.titleLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_FALSE (toggle.toggleButton.getToggleState());

    // At 50 x 46, as in the header, the 13 px caption sits on top, followed by a 3 px gap. The
    // button fills the rest: 46 - 16 = 30 px from y 16.
    toggle.setSize (50, 46);
    EXPECT_EQ (toggle.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 50, 13));
    EXPECT_EQ (toggle.toggleButton.getBounds(), juce::Rectangle<int> (0, 16, 50, 30));

    // At 12 px the button's height clamps to 0 instead of 12 - 16 = -4.
    toggle.setSize (50, 12);
    EXPECT_EQ (toggle.toggleButton.getHeight(), 0);
}

TEST (DrawableToggle, FitsThePictureInsideTheInsetCentredInTheWholeButton)
{
    ToggleDrawableButton button;
    const auto red = squareDrawable (juce::Colours::red);
    const auto blue = squareDrawable (juce::Colours::blue);
    button.setDrawables (*red, *blue);
    button.setImageInset (6.0f);
    button.setSize (50, 30);

    // s = min (44 / 200, 24 / 200): a 24 x 24 icon at (13, 3).
    auto image = button.createComponentSnapshot (button.getLocalBounds());
    // The icon covers x 13..36 and y 3..26. Each probe lies one pixel inside a corner or just
    // outside an edge, where nothing is drawn.
    EXPECT_EQ (image.getPixelAt (14, 4).getARGB(), 0xffff0000);
    EXPECT_EQ (image.getPixelAt (35, 25).getARGB(), 0xffff0000);
    EXPECT_EQ (image.getPixelAt (12, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (37, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (25, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (25, 27).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    image = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (25, 15).getARGB(), 0xff0000ff);
}

TEST (DrawableToggle, KeepsItsOwnCopiesOfThePictures)
{
    ToggleDrawableButton button;
    button.setSize (50, 30);
    {
        const auto red = squareDrawable (juce::Colours::red);
        button.setDrawables (*red, *red);
    }

    // Passing the same drawable twice still yields two distinct objects, and red still paints
    // after the sources were destroyed at the end of the scope above.
    EXPECT_NE (button.toggleLookAndFeel.offDrawable.get(), button.toggleLookAndFeel.onDrawable.get());
    EXPECT_EQ (button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (25, 15).getARGB(), 0xffff0000);
}

TEST (DrawableToggle, OpacityShowsHoverPressAndDisabledStates)
{
    ToggleDrawableButton button;
    const auto red = squareDrawable (juce::Colours::red);
    button.setDrawables (*red, *red);
    auto& lnf = button.toggleLookAndFeel;

    // Opacity levels in the table are 255 plain, 230 (0.9) hovered, 204 (0.8) pressed whether
    // hovered or not, and 128 (0.5) disabled.
    struct Case { bool enabled, highlighted, down; int alpha; };
    const Case cases[] = {
        { true, false, false, 255 },
        { true, true, false, 230 },
        { true, true, true, 204 },
        { true, false, true, 204 },
        { false, false, false, 128 },
    };

    // A disabled parent makes the button report itself disabled, so the enabled state of each case
    // is set through the parent.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    button.setSize (40, 40);

    for (const auto& c : cases)
    {
        parent.setEnabled (c.enabled);
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            lnf.drawToggleButton (g, button, c.highlighted, c.down);
        }

        EXPECT_NEAR (image.getPixelAt (20, 20).getAlpha(), c.alpha, 2)
            << "enabled " << c.enabled << " highlighted " << c.highlighted << " down " << c.down;
    }
}

TEST (DrawableToggle, MissingPicturesOrNoRoomDrawNothing)
{
    ToggleDrawableButton button;
    button.setSize (50, 30);
    EXPECT_EQ (button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (25, 15).getAlpha(), 0);

    const auto red = squareDrawable (juce::Colours::red);
    button.setDrawables (*red, *red);

    // Each inset leaves a negative area in a 50 x 30 button (30 - 2 x 30 = -30 high), and nothing
    // is drawn.
    for (const auto inset : { 30.0f, 50.0f, 80.0f })
    {
        button.setImageInset (inset);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        EXPECT_EQ (image.getPixelAt (25, 15).getAlpha(), 0) << "inset " << inset;
    }

    button.setImageInset (0.0f);
    button.setSize (0, 0);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    // Zero and negative widths passed to drawTickBox on a 0 x 0 button leave the image blank.
    button.toggleLookAndFeel.drawTickBox (g, button, 0.0f, 0.0f, 0.0f, 0.0f, false, true, false, false);
    button.toggleLookAndFeel.drawTickBox (g, button, 0.0f, 0.0f, -5.0f, 10.0f, false, true, false, false);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (RescaleForDisplay, HalvesStepByStepAndHandlesEmptyRequests)
{
    const auto source = squareImage (juce::Colours::red);
    const auto scaled = rescaleForDisplay (source, 24, 24);
    ASSERT_TRUE (scaled.isValid());

    // Tests run with no display or a display of scale 1; either way the result is 24 x 24 logical pixels.
    auto scale = 1.0;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;

    EXPECT_EQ (scaled.getWidth(), (int) (24 * scale));
    EXPECT_EQ (scaled.getPixelAt (scaled.getWidth() / 2, scaled.getHeight() / 2).getARGB(), 0xffff0000);

    // A 10 x 10 source enlarged to a 30 x 20 request comes out at exactly that width and height,
    // so the aspect ratio isn't kept.
    const auto enlarged = rescaleForDisplay (squareImage (juce::Colours::red).rescaled (10, 10), 30, 20);
    EXPECT_EQ (enlarged.getWidth(), (int) (30 * scale));
    EXPECT_EQ (enlarged.getHeight(), (int) (20 * scale));

    EXPECT_FALSE (rescaleForDisplay (source, 0, 24).isValid());
    EXPECT_FALSE (rescaleForDisplay (source, 24, -3).isValid());
    EXPECT_FALSE (rescaleForDisplay (juce::Image(), 24, 24).isValid());
}
