/*
 * Draws a toggle button from two vector pictures. Each button installs its own look-and-feel
 * member, and setDrawables stores copies of the pictures in it. On paint, drawToggleButton dims a
 * disabled button and passes to drawTickBox, which renders the picture for the current state at
 * its natural size. That image is fitted to the button minus the inset, scaled up to the display's
 * pixel density through rescaleForDisplay, and drawn centred in the button.
 */
#include "ToggleDrawableButton.h"

#include <cmath>

juce::Image rescaleForDisplay (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};

    auto& desktop = juce::Desktop::getInstance();
    juce::Point<int> reference;

    // The reference point is the top-left of the first desktop component; with none it stays at
    // the origin.
    if (auto* first = desktop.getComponent (0))
        reference = first->getScreenPosition();

    // Headless hosts and tests have no display at all.
    auto scale = 1.0f;

    if (auto* display = desktop.getDisplays().getDisplayForPoint (reference))
        if (display->scale > 0.0)
            scale = (float) display->scale;

    // For example, 40 x 30 logical pixels on a display of scale 2 gives a 80 x 60 target.
    const auto targetWidth = (int) ((float) width * scale);
    const auto targetHeight = (int) ((float) height * scale);

    if (targetWidth <= 0 || targetHeight <= 0)
        return {};

    auto image = source;

    // Each step halves but never goes below the target. A 512-pixel source for an 80-pixel target
    // goes 512, 256, 128, then stops, and the final step takes 128 down to 80.
    while (image.getWidth() > 2 * targetWidth || image.getHeight() > 2 * targetHeight)
        image = image.rescaled (juce::jmax (image.getWidth() / 2, targetWidth),
                                juce::jmax (image.getHeight() / 2, targetHeight));

    return image.rescaled (targetWidth, targetHeight);
}

//==============================================================================
ToggleDrawableButton::ToggleDrawableButtonLF::~ToggleDrawableButtonLF()
{
    onDrawable.reset();
    offDrawable.reset();
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                     bool shouldDrawButtonAsHighlighted,
                                                                     bool shouldDrawButtonAsDown)
{
    // drawTickBox draws with the current opacity, which its hover and press cases replace.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawTickBox (juce::Graphics& g, juce::Component&, float, float,
                                                                float w, float h, bool ticked, bool,
                                                                bool shouldDrawButtonAsHighlighted,
                                                                bool shouldDrawButtonAsDown)
{
    if (shouldDrawButtonAsHighlighted)
        g.setOpacity (0.9f);

    // Checked after the hover case, so a pressed button draws at 0.8 even while hovered.
    if (shouldDrawButtonAsDown)
        g.setOpacity (0.8f);

    // The inset is taken once from each dimension, not once per side.
    const auto availableWidth = w - imageInset;
    const auto availableHeight = h - imageInset;
    auto* drawable = ticked ? onDrawable.get() : offDrawable.get();

    // A missing picture or no room for one draws nothing.
    if (drawable == nullptr || availableWidth <= 0.0f || availableHeight <= 0.0f)
        return;

    const auto bounds = drawable->getDrawableBounds();
    const auto naturalWidth = (int) bounds.getWidth();
    const auto naturalHeight = (int) bounds.getHeight();

    if (naturalWidth <= 0 || naturalHeight <= 0)
        return;

    juce::Image picture (juce::Image::ARGB, naturalWidth, naturalHeight, true);
    {
        juce::Graphics pictureGraphics (picture);
        // The fit maps the drawable's bounds onto a same-sized rectangle at the origin, so the
        // transform only moves the picture to the image's top-left.
        pictureGraphics.addTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                          .getTransformToFit (bounds, { 0.0f, 0.0f, bounds.getWidth(),
                                                                        bounds.getHeight() }));
        drawable->draw (pictureGraphics, 1.0f);
    }

    // Keeps the aspect ratio. A 24 x 16 picture in a 40 x 30 button with inset 4 has 36 x 26
    // available, scale min (1.5, 1.625) = 1.5, and gives a 36 x 24 icon.
    const auto scale = juce::jmin (availableWidth / bounds.getWidth(), availableHeight / bounds.getHeight());
    const auto iconWidth = (int) std::round (bounds.getWidth() * scale);
    const auto iconHeight = (int) std::round (bounds.getHeight() * scale);
    const auto scaled = rescaleForDisplay (picture, iconWidth, iconHeight);

    if (! scaled.isValid())
        return;

    // The inset only shrinks the icon; it stays centred in the whole button.
    const auto x = (int) ((w - (float) iconWidth) * 0.5f);
    const auto y = (int) ((h - (float) iconHeight) * 0.5f);
    // The density-scaled image is squeezed into the logical icon size, so each of its pixels lands
    // on one physical pixel.
    g.drawImage (scaled, x, y, iconWidth, iconHeight, 0, 0, scaled.getWidth(), scaled.getHeight());
}

//==============================================================================
ToggleDrawableButton::ToggleDrawableButton()
{
    // Each button has its own look-and-feel, so its pictures and inset are not shared with other
    // buttons.
    setLookAndFeel (&toggleLookAndFeel);
}

ToggleDrawableButton::~ToggleDrawableButton()
{
    // Detached in the body because the look-and-feel member is destroyed only after this
    // destructor returns.
    setLookAndFeel (nullptr);
}

void ToggleDrawableButton::setDrawables (const juce::Drawable& offDrawable, const juce::Drawable& onDrawable)
{
    // Replacing the copies releases the previous ones; the new pictures show at the next paint.
    toggleLookAndFeel.offDrawable = offDrawable.createCopy();
    toggleLookAndFeel.onDrawable = onDrawable.createCopy();
}

void ToggleDrawableButton::setImageInset (float inset)
{
    toggleLookAndFeel.imageInset = inset;
}
