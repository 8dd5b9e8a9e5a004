#include "GainVisualizer.h"
#include "ViewsTestSupport.h"

#include <cmath>

namespace
{
class BandSplit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepared.setParameter ("spectralfocus", 1.0f);
        view = std::make_unique<GainVisualizer> (prepared.context);
        view->setBounds (5, 227, 640, 160);
        setSplits (300.0f, 3000.0f);
    }

    // Sets both splits and lets the view copy them, as its timer does every 40 ms.
    void setSplits (float lower, float upper)
    {
        prepared.setParameter ("band1-2", lower);
        prepared.setParameter ("band2-3", upper);
        view->timerCallback();
    }

    BandVisualizer& overlay() { return view->bandVisualizer; }

    void move (float x, float y)
    {
        overlay().mouseMove (views_test::mouseEventAt (overlay(), { x, y }, { x, y }, false));
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        overlay().mouseDrag (views_test::mouseEventAt (overlay(), to, from, true));
    }

    void release (juce::Point<float> at)
    {
        overlay().mouseUp (views_test::mouseEventAt (overlay(), at, at, true));
    }

    juce::Point<float> lowerGrip() { return { std::round (overlay().band12X), 78.0f }; }
    juce::Point<float> upperGrip() { return { std::round (overlay().band23X), 78.0f }; }

    views_test::PreparedContext prepared;
    std::unique_ptr<GainVisualizer> view;
};
} // namespace

TEST_F (BandSplit, DraggingAGripWritesItsSplitWithinTheLimits)
{
    struct Case
    {
        const char* what;
        float lower, upper;
        bool dragLower;
        float toX;
        float expectedLower, expectedUpper;
    };

    const Case cases[] = {
        // Past the other split: stopped 150 Hz short of it (the values the view copied at its last tick).
        { "lower past upper", 300.0f, 1000.0f, true, 600.0f, 850.0f, 1000.0f },
        { "upper below lower", 1200.0f, 3000.0f, false, 10.0f, 1200.0f, 1350.0f },
        // Beyond the ends of the plot: the lowest frequency shown (70 Hz at 48 kHz), which the parameter raises to
        // 100; the highest shown (about 7.8 kHz), which the parameter lowers to 6000.
        { "lower off the left end", 300.0f, 3000.0f, true, -100.0f, 100.0f, 3000.0f },
        { "upper off the right end", 300.0f, 3000.0f, false, 700.0f, 300.0f, 6000.0f },
        // Inside the plot the pointer's whole pixel gives the frequency, truncated: 356 px into the 632 px plot
        // from 70.24 Hz to 7820.5 Hz is 998.7 Hz.
        { "lower near 1 kHz", 300.0f, 3000.0f, true, 358.0f, 998.0f, 3000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setSplits (c.lower, c.upper);
        const auto from = c.dragLower ? lowerGrip() : upperGrip();
        drag (from, { c.toX, 78.0f });
        release ({ c.toX, 78.0f });

        EXPECT_FLOAT_EQ (prepared.rawValue ("band1-2"), c.expectedLower);
        EXPECT_FLOAT_EQ (prepared.rawValue ("band2-3"), c.expectedUpper);
    }
}

TEST_F (BandSplit, PressUnderBothGripsMovesTheLowerSplitOnly)
{
    // 1000 and 1050 Hz lie about 6.5 px apart.
    setSplits (1000.0f, 1050.0f);
    const juce::Point<float> between ((overlay().band12X + overlay().band23X) / 2.0f, 78.0f);

    move (between.x, between.y);
    EXPECT_TRUE (overlay().isHovering12);
    EXPECT_TRUE (overlay().isHovering23);

    drag (between, { between.x + 40.0f, 78.0f });
    EXPECT_TRUE (overlay().isDragging12);
    EXPECT_FALSE (overlay().isDragging23);
    EXPECT_FALSE (overlay().isHovering12);
    EXPECT_FALSE (overlay().isHovering23);
    EXPECT_FLOAT_EQ (prepared.rawValue ("band1-2"), 900.0f);   // 1050 - 150
    EXPECT_FLOAT_EQ (prepared.rawValue ("band2-3"), 1050.0f);

    // Once started, the drag follows the pointer wherever it goes, even over the other grip.
    drag (between, { 150.0f, 10.0f });
    EXPECT_LT (prepared.rawValue ("band1-2"), 300.0f);
    EXPECT_FLOAT_EQ (prepared.rawValue ("band2-3"), 1050.0f);

    release ({ 150.0f, 10.0f });
    EXPECT_FALSE (overlay().isDragging12 || overlay().isDragging23 || overlay().isHovering12 || overlay().isHovering23);
}

TEST_F (BandSplit, PressAwayFromEveryGripChangesNothing)
{
    const auto lower = lowerGrip();

    // Beside the grip, above it, 7 px beside and 7 px below it (the zone is strictly less than 7 px).
    for (const auto press : { juce::Point<float> (100.0f, 78.0f), juce::Point<float> (lower.x, 60.0f),
                              juce::Point<float> (lower.x + 7.0f, 78.0f), juce::Point<float> (lower.x, 85.0f) })
    {
        drag (press, lower);
        drag (press, { 450.0f, 78.0f });
        EXPECT_FALSE (overlay().isDragging12);
        EXPECT_FALSE (overlay().isDragging23);
        release (press);
    }

    EXPECT_FLOAT_EQ (prepared.rawValue ("band1-2"), 300.0f);
    EXPECT_FLOAT_EQ (prepared.rawValue ("band2-3"), 3000.0f);
}

TEST_F (BandSplit, HoverEndsOnlyWithTheNextMoveAndNotDuringADrag)
{
    const auto upper = upperGrip();
    move (upper.x + 3.0f, upper.y - 3.0f);
    EXPECT_TRUE (overlay().isHovering23);
    EXPECT_FALSE (overlay().isHovering12);

    move (upper.x + 30.0f, upper.y);
    EXPECT_FALSE (overlay().isHovering23);

    drag (upper, { upper.x + 5.0f, upper.y });
    move (upper.x, upper.y);
    EXPECT_FALSE (overlay().isHovering23) << "no hover while a split is dragged";
}

TEST_F (BandSplit, SoloShadesTheBandsThatAreNotHeard)
{
    struct Case { int solo; bool low, mid, high; };
    const Case cases[] = { { 0, false, false, false }, { 1, false, true, true },
                           { 2, true, false, true }, { 3, true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.solo);
        prepared.setParameter ("solo_band", (float) c.solo);
        const auto image = views_test::snapshotOf (overlay());

        const auto shaded = [&image] (int x) { return image.getPixelAt (x, 20).getAlpha() == 0xa6; };
        const auto clear = [&image] (int x) { return image.getPixelAt (x, 20).getAlpha() == 0; };

        EXPECT_TRUE (c.low ? shaded (100) : clear (100));
        EXPECT_TRUE (c.mid ? shaded (350) : clear (350));
        EXPECT_TRUE (c.high ? shaded (600) : clear (600));
    }
}

TEST_F (BandSplit, GripColoursShowIdleHoverAndDrag)
{
    const auto gripCentre = [this]
    {
        const auto image = views_test::snapshotOf (overlay());
        return image.getPixelAt ((int) overlay().band12X, 78);
    };

    EXPECT_EQ (gripCentre(), juce::Colour (0xffdcdcdc));

    const auto lower = lowerGrip();
    move (lower.x, lower.y);
    EXPECT_EQ (gripCentre(), juce::Colour (0xff00ffff));

    drag (lower, lower);
    setSplits (prepared.rawValue ("band1-2"), 3000.0f);
    EXPECT_EQ (gripCentre(), juce::Colour (0xff00dcdc));

    release (lower);
    EXPECT_EQ (gripCentre(), juce::Colour (0xffdcdcdc));
}
