#include "SpectrogramComponent.h"
#include "ViewsTestSupport.h"

#include <cmath>

namespace
{
juce::Colour entryColour (const SpectrogramComponent& view, int index)
{
    const auto& entry = view.magmaMap.colours[(size_t) index];
    return juce::Colour::fromFloatRGBA (entry.r, entry.g, entry.b, 1.0f);
}

void fillFrame (SpectrogramComponent& view, float magnitude)
{
    view.frame.assign (334, magnitude);
}
} // namespace

TEST (MagmaColourMap, HoldsThePublishedTableWithRisingBrightness)
{
    SpectrogramComponent view;
    const auto& map = view.magmaMap;

    ASSERT_EQ (map.numColours, 256);
    ASSERT_EQ (map.colours.size(), 256u);

    struct Row { int index; float r, g, b; };
    const Row published[] = { { 0, 0.001462f, 0.000466f, 0.013866f }, { 1, 0.002258f, 0.001295f, 0.018331f },
                              { 2, 0.003279f, 0.002305f, 0.023708f }, { 3, 0.004512f, 0.003490f, 0.029965f },
                              { 64, 0.316654f, 0.071690f, 0.485380f }, { 127, 0.709962f, 0.212797f, 0.477201f },
                              { 128, 0.716387f, 0.214982f, 0.475290f }, { 192, 0.986700f, 0.535582f, 0.382210f },
                              { 254, 0.987387f, 0.984288f, 0.742002f }, { 255, 0.987053f, 0.991438f, 0.749504f } };

    for (const auto& row : published)
    {
        SCOPED_TRACE (row.index);
        EXPECT_EQ (map.colours[(size_t) row.index].r, row.r);
        EXPECT_EQ (map.colours[(size_t) row.index].g, row.g);
        EXPECT_EQ (map.colours[(size_t) row.index].b, row.b);
    }

    for (size_t i = 0; i < map.colours.size(); ++i)
    {
        const auto& c = map.colours[i];
        EXPECT_TRUE (c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f) << i;

        if (i > 0)
        {
            const auto& p = map.colours[i - 1];
            EXPECT_GT (c.r + c.g + c.b, p.r + p.g + p.b) << i;
        }
    }
}

TEST (SpectrogramView, LevelsMapOntoTheColourTableWithNaNAndInfinityAtTheEnds)
{
    SpectrogramComponent view;

    struct Case { float magnitude; int index; };
    const Case cases[] = {
        { 0.0f, 0 },                                   // ln 0 = -inf: below the range
        { std::exp (-12.0f), 0 },                      // exactly the lower end
        { std::exp (-20.0f), 0 },
        { -0.5f, 0 },                                  // removed part where output exceeds input: no logarithm
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::exp (-8.0f), 128 },                     // the middle of the range
        { std::exp (-11.0f), 32 },                     // each entry covers 1/32 of a natural-log unit
        { std::exp (-4.0f), 255 },                     // the upper end
        { 0.0183f, 255 },
        { 1.0f, 255 },
        { std::numeric_limits<float>::infinity(), 255 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (view.colourIndexFor (c.magnitude), c.index) << "magnitude " << c.magnitude;
}

TEST (SpectrogramView, RowsShowPowerLawBinsWithTheLowBinsAtTheBottom)
{
    struct Case { int height; int row; int bin; };
    const Case cases[] = { { 82, 1, 227 }, { 82, 41, 55 }, { 82, 81, 1 },
                           { 165, 1, 245 }, { 165, 82, 55 }, { 165, 164, 0 } };

    for (const auto& c : cases)
    {
        SpectrogramComponent view;
        view.setSize (640, c.height);

        ASSERT_EQ ((int) view.rowMap.size(), c.height);
        EXPECT_FLOAT_EQ (view.rowMap[0], 1.0f);
        EXPECT_EQ ((int) (view.rowMap[(size_t) c.row] * 334.0f), c.bin) << "height " << c.height << " row " << c.row;
    }
}

TEST (SpectrogramView, NewFrameBecomesTheRightmostColumnAndOlderColumnsScrollLeft)
{
    SpectrogramComponent view;
    view.setSize (640, 82);
    ASSERT_NE (view.image, nullptr);
    EXPECT_EQ (view.image->getWidth(), 250);
    EXPECT_EQ (view.image->getHeight(), 82);

    fillFrame (view, 1.0f);   // above the range: last colour
    view.addColumn();
    fillFrame (view, 0.0f);   // below the range: first colour
    view.addColumn();
    fillFrame (view, std::exp (-8.0f));
    view.addColumn();

    const auto& image = *view.image;

    // Row 0 is never painted.
    EXPECT_EQ (image.getPixelAt (249, 0).getAlpha(), 0);

    for (int y = 1; y < 82; ++y)
        ASSERT_EQ (image.getPixelAt (249, y), entryColour (view, 128)) << y;

    // Older columns, smoothed once in place from the top down: the transparent row 0 darkens the first few rows
    // below it, the rest of a uniform column keeps its colour.
    for (int y = 6; y < 81; ++y)
    {
        ASSERT_EQ (image.getPixelAt (248, y), entryColour (view, 0)) << y;
        ASSERT_EQ (image.getPixelAt (247, y), entryColour (view, 255)) << y;
    }

    // Nothing older than three frames yet.
    EXPECT_EQ (image.getPixelAt (246, 40).getAlpha(), 0);
}

TEST (SpectrogramView, SmoothingMixesNeighbouringRowsOfTheSecondNewestColumnOnly)
{
    SpectrogramComponent view;
    view.setSize (250, 40);

    view.frame.assign (334, 0.0f);

    // One bright bin: only the rows that show it get the last colour.
    const int row = 20;
    const int bin = (int) (view.rowMap[(size_t) row] * 334.0f);
    view.frame[(size_t) bin] = 1.0f;
    view.addColumn();

    const auto bright = entryColour (view, 255);
    const auto dark = entryColour (view, 0);
    EXPECT_EQ (view.image->getPixelAt (249, row), bright);

    fillFrame (view, 0.0f);
    view.addColumn();

    // The newest column is unsmoothed; the one before now mixes 1/4 above, 1/2 centre, 1/4 below, top down in place.
    EXPECT_EQ (view.image->getPixelAt (249, row), dark);

    const auto smoothed = view.image->getPixelAt (248, row + 1);
    const auto expectedGreen = 0.25f * (float) view.image->getPixelAt (248, row).getGreen()
                             + 0.5f * (float) dark.getGreen() + 0.25f * (float) dark.getGreen();
    EXPECT_NEAR ((float) smoothed.getGreen(), expectedGreen, 1.0f);
    EXPECT_NE (view.image->getPixelAt (248, row), bright);

    // The bottom row has no row below it: that quarter contributes nothing.
    const auto bottom = view.image->getPixelAt (248, 39);
    EXPECT_EQ (bottom.getAlpha(), (juce::uint8) juce::roundToInt (0.75f * 255.0f));
}

TEST (SpectrogramView, PaintFadesBothEndsToBlackAndLeavesTheTopRowEmpty)
{
    SpectrogramComponent view;
    view.setSize (250, 40);   // one screen pixel per history column

    fillFrame (view, 1.0f);
    for (int i = 0; i < 250; ++i)
        view.addColumn();

    const auto snapshot = views_test::snapshotOf (view);
    const auto full = entryColour (view, 255);
    const int y = 20;

    const auto expectedAt = [&] (int alpha)
    {
        return juce::Colours::black.overlaidWith (full.withAlpha ((juce::uint8) alpha));
    };

    struct Case { int x; int alpha; };
    const Case cases[] = { { 1, 0 }, { 2, 2 }, { 10, 39 }, { 20, 133 }, { 38, 255 }, { 39, 255 },
                           { 125, 255 }, { 211, 255 }, { 230, 133 }, { 240, 39 }, { 248, 2 } };

    for (const auto& c : cases)
    {
        const auto pixel = snapshot.getPixelAt (c.x, y);
        const auto expected = expectedAt (c.alpha);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << "x " << c.x;
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2) << "x " << c.x;
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 2) << "x " << c.x;
    }

    // The outline lies on the bounds.
    EXPECT_EQ (snapshot.getPixelAt (0, y), juce::Colour (0xff505050));
    EXPECT_EQ (snapshot.getPixelAt (249, y), juce::Colour (0xff505050));

    // Row 0 of the rebuilt image stays transparent and shows the background.
    EXPECT_EQ (view.fadedImage->getPixelAt (125, 0).getAlpha(), 0);
}

TEST (SpectrogramView, ResizeStartsAFreshHistoryAndZeroHeightHasNone)
{
    SpectrogramComponent view;
    view.setSize (300, 60);
    fillFrame (view, 1.0f);
    view.addColumn();
    ASSERT_EQ (view.image->getPixelAt (249, 30).getAlpha(), 255);

    view.setSize (300, 70);
    EXPECT_EQ (view.image->getHeight(), 70);
    EXPECT_EQ (view.image->getPixelAt (249, 30).getAlpha(), 0);

    view.setSize (300, 0);
    EXPECT_EQ (view.image, nullptr);
    EXPECT_TRUE (view.rowMap.empty());
    view.addColumn();   // no history: the frame is dropped
    EXPECT_EQ (view.image, nullptr);
}

TEST (SpectrogramView, FrameBeforeTheFirstLayoutAddsNoColumn)
{
    SpectrogramComponent view;
    fillFrame (view, 1.0f);
    view.addColumn();
    EXPECT_EQ (view.image, nullptr);
    EXPECT_TRUE (view.isOpaque());
}
