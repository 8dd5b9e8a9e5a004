#include "SpectrogramComponent.h"

#include "MagmaColourMap.h"

#include <cmath>

namespace
{
// Raised-cosine alpha of the faded ends: 3.141 and 39 (not pi and 40) give the published look,
// alpha 0 at the outermost column and 255 at 38 and 39 columns in.
juce::uint8 edgeFadeAlpha (int columnsFromEnd) noexcept
{
    const auto fade = (float) ((1.0 - std::cos (columnsFromEnd * 3.141 / 39.0)) / 2.0);

    if (fade <= 0.0f)
        return 0;
    if (fade >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (fade * 255.0f);
}

constexpr int fadeColumns = 40;
} // namespace

SpectrogramComponent::SpectrogramComponent()
{
    buildColourMaps();
    setOpaque (true);

    // Vertical smoothing only: neighbouring frequency rows mix, neighbouring frames never do.
    smoothingKernel.setKernelValue (1, 0, 0.25f);
    smoothingKernel.setKernelValue (1, 1, 0.5f);
    smoothingKernel.setKernelValue (1, 2, 0.25f);
}

SpectrogramComponent::~SpectrogramComponent() = default;

void SpectrogramComponent::buildColourMaps()
{
    magmaMap.colours.clear();

    for (const auto& rgb : magmaColourTable)
        magmaMap.colours.push_back ({ rgb[0], rgb[1], rgb[2] });

    magmaMap.numColours = (int) magmaMap.colours.size();
}

void SpectrogramComponent::resized()
{
    const int h = getHeight();

    // A zero-height view has nothing to show; without images addColumn and paint do nothing.
    if (h <= 0)
    {
        image.reset();
        fadedImage.reset();
        rowMap.clear();
        return;
    }

    image = std::make_unique<juce::Image> (juce::Image::ARGB, historyWidth, h, true);
    fadedImage = std::make_unique<juce::Image> (juce::Image::ARGB, historyWidth, h, true);

    rowMap.resize ((size_t) h);

    for (int y = 0; y < h; ++y)
        rowMap[(size_t) y] = 1.0f - std::exp (0.26f * std::log ((float) y / (float) h));
}

int SpectrogramComponent::colourIndexFor (float magnitude) const noexcept
{
    const int count = magmaMap.numColours;
    const float lo = lowLevel;
    const float hi = highLevel + levelOffset;
    const float level = std::log (magnitude);

    // A NaN (negative or NaN magnitude) must not reach the integer conversion below.
    if (std::isnan (level))
        return 0;
    if (level >= hi)
        return count - 1;
    if (level <= lo)
        return 0;

    const auto k = (int) ((level - lo) / ((hi - lo) / (float) count));
    return juce::jlimit (0, count - 1, k);
}

void SpectrogramComponent::addColumn()
{
    if (image == nullptr || frame.empty() || magmaMap.numColours <= 0)
        return;

    const int w = image->getWidth();
    const int h = image->getHeight();

    if (w >= 2 && h >= 1)
        image->moveImageSection (0, 0, 1, 0, w - 1, h);

    const int n = (int) frame.size();

    {
        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::readWrite);

        // Row 0 is never painted: its map entry of 1.0 would point one past the last bin.
        for (int y = 1; y < h && y < (int) rowMap.size(); ++y)
        {
            const int bin = juce::jlimit (0, n - 1, (int) (rowMap[(size_t) y] * (float) n));
            const auto& entry = magmaMap.colours[(size_t) colourIndexFor (frame[(size_t) bin])];
            pixels.setPixelColour (w - 1, y, juce::Colour::fromFloatRGBA (entry.r, entry.g, entry.b, 1.0f));
        }
    }

    // The column added by the previous call is smoothed now, in place from the top row down.
    if (w >= 2)
        smoothingKernel.applyToImage (*image, *image, { w - 2, 0, 1, h });
}

void SpectrogramComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (image != nullptr && fadedImage != nullptr)
    {
        const int w = image->getWidth();
        const int h = image->getHeight();

        {
            const juce::Image::BitmapData source (*image, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData faded (*fadedImage, juce::Image::BitmapData::writeOnly);

            // Row 0 of the faded image stays transparent and shows the black background.
            for (int y = 1; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                {
                    auto colour = source.getPixelColour (x, y);

                    if (x < fadeColumns)
                        colour = colour.withAlpha (edgeFadeAlpha (x));
                    else if (x > w - fadeColumns)
                        colour = colour.withAlpha (edgeFadeAlpha (w - x));

                    faded.setPixelColour (x, y, colour);
                }
            }
        }

        g.drawImage (*fadedImage, 0, 0, getWidth(), getHeight(), 0, 0, w, h);
    }

    g.setColour (juce::Colour (0xff505050));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
