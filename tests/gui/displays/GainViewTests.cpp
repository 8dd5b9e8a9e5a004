/*
 * Tests the gain view, whose timer tick does all its updating. A tick reads the reduction
 * parameters into the dB floor and grid, and the sample rate and FFT size into a log frequency
 * axis. It also reads the gain-mask FIFO into a smoothed curve, and the Spectral Focus switch into
 * the band overlay's visibility and split positions. Each test builds a view on the fixture's
 * shared context, sets parameters or pushes frames, calls timerCallback by hand and then checks
 * the axes, graph and overlay fields.
 */
#include "GainVisualizer.h"
#include "ViewsTestSupport.h"

#include <cmath>

namespace
{
class GainView : public ::testing::Test
{
protected:
    // The gain view at the editor's base size: 640 x 160, so the graph and the overlay are 636 x 156.
    std::unique_ptr<GainVisualizer> build()
    {
        // The view is only constructed and laid out here; no tick has run yet, so the axes still
        // hold their construction values (a floor of -65 and equal log limits, as later tests
        // show).
        auto view = std::make_unique<GainVisualizer> (prepared.context);
        view->setBounds (5, 227, 640, 160);
        return view;
    }

    // One frame of 334 linear gains, all equal, so every curve point sees the same input.
    void pushMask (float gain)
    {
        prepared.context.gainMask.push (std::vector<float> (334, gain));
    }

    views_test::PreparedContext prepared;
};

// Centre frequency of an FFT bin as the view's axis uses it: at 48 kHz and 2048 points, bin 3 is 3
// / 1025 * 24000 = 70.24 Hz and bin 334 is 7820.5 Hz, the two ends of the axis.
float hz (float bin, float sampleRate, float fftSize)
{
    return bin / (fftSize / 2.0f + 1.0f) * sampleRate / 2.0f;
}
} // namespace

// The cases encode the rule: the floor is 5 dB below the largest reduction, where Spectral Focus
// adds the largest band offset, and is held between -10 and -65. The grid steps by 2 dB for a 10
// dB span, by 5 dB below 35 dB, and by 10 dB from 35 dB on, counting down from 0 while at or above
// the floor.
TEST_F (GainView, FloorAndGridFollowTheReductionSettings)
{
    struct Case
    {
        float reduction;
        bool spectralFocus;
        float band1, band2, band3;
        float floor;
        std::vector<double> lines;
    };

    // Worked examples: 15 + max(0, 10, -5) = 25 gives -30; 15 - 15 = 0 would give -5 but is held
    // at -10; 60 + 60 would pass -65 and is held there; 29.9 still steps by 5 while 30 steps by
    // 10.
    const Case cases[] = {
        { 15.0f, false, 0, 0, 0, -20.0f, { 0, -5, -10, -15, -20 } },
        { 0.0f, false, 0, 0, 0, -10.0f, { 0, -2, -4, -6, -8, -10 } },
        { 3.0f, false, 0, 0, 0, -10.0f, { 0, -2, -4, -6, -8, -10 } },
        { 60.0f, false, 0, 0, 0, -65.0f, { 0, -10, -20, -30, -40, -50, -60 } },
        { 11.0f, false, 0, 0, 0, -16.0f, { 0, -5, -10, -15 } },
        { 29.9f, false, 0, 0, 0, -34.9f, { 0, -5, -10, -15, -20, -25, -30 } },
        { 30.0f, false, 0, 0, 0, -35.0f, { 0, -10, -20, -30 } },
        // Band offsets count only in Spectral Focus mode, and then the largest sum decides.
        { 15.0f, false, 0, 10, -5, -20.0f, { 0, -5, -10, -15, -20 } },
        { 15.0f, true, 0, 10, -5, -30.0f, { 0, -5, -10, -15, -20, -25, -30 } },
        { 15.0f, true, -15, -15, -15, -10.0f, { 0, -2, -4, -6, -8, -10 } },
        { 60.0f, true, 60, 0, 0, -65.0f, { 0, -10, -20, -30, -40, -50, -60 } },
    };

    // One view serves every case, so each result must depend only on the current parameters and
    // not on the previous case.
    auto view = build();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reduction) + (c.spectralFocus ? " focus " : " ") + juce::String (c.band1) + "/"
                      + juce::String (c.band2) + "/" + juce::String (c.band3));
        prepared.setParameter ("max_reduction", c.reduction);
        prepared.setParameter ("spectralfocus", c.spectralFocus ? 1.0f : 0.0f);
        prepared.setParameter ("max_reduction_band1", c.band1);
        prepared.setParameter ("max_reduction_band2", c.band2);
        prepared.setParameter ("max_reduction_band3", c.band3);

        // Parameters are read only at a tick; without this call minDb would keep the previous
        // case's value.
        view->timerCallback();

        EXPECT_NEAR (view->axes.minDb, c.floor, 1.0e-4f);

        const auto lines = view->graph.dbGridLevels();
        ASSERT_EQ (lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NEAR (lines[i], c.lines[i], 1.0e-6);

        // The overlay follows Spectral Focus at the same tick.
        EXPECT_EQ (view->bandVisualizer.isVisible(), c.spectralFocus);
    }
}

// logMinHz and logMaxHz hold natural logarithms, so exp gives Hz back; the low end must equal bin
// 3 at every rate and FFT size.
TEST_F (GainView, FrequencyAxisSpansBins3To334AtEveryRate)
{
    struct Case { float sampleRate, fftSize, lowHz, highHz; };
    const Case cases[] = { { 48000.0f, 2048.0f, 70.24f, 7820.5f }, { 44100.0f, 2048.0f, 64.54f, 7185.1f },
                           { 32000.0f, 1024.0f, 93.57f, 10417.2f }, { 176400.0f, 2048.0f, 258.15f, 28740.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        prepared.context.sampleRate = c.sampleRate;
        prepared.context.fftSize = c.fftSize;
        auto view = build();
        view->timerCallback();

        EXPECT_NEAR (std::exp (view->axes.logMinHz), c.lowHz, 0.01f);
        EXPECT_NEAR (std::exp (view->axes.logMaxHz), c.highHz, 0.5f);
        EXPECT_NEAR (std::exp (view->axes.logMinHz), hz (3.0f, c.sampleRate, c.fftSize), 0.01f);
    }

    // Grid positions at 48 kHz in the 636 px graph.
    prepared.context.sampleRate = 48000.0f;
    prepared.context.fftSize = 2048.0f;
    auto view = build();
    view->timerCallback();

    struct Line { float hz, x; };
    // x = 2 + 632 * ln(f / 70.24) / ln(7820.5 / 70.24), held to the range 2..634: 1000 Hz gives 2
    // + 632 * 0.5636 = 358.17, while 50 Hz and anything above 7820.5 Hz stop at the ends.
    const Line lines[] = { { 100.0f, 49.37f }, { 300.0f, 196.70f }, { 1000.0f, 358.17f }, { 3000.0f, 505.50f },
                           { 8000.0f, 634.0f }, { 9000.0f, 634.0f }, { 50.0f, 2.0f } };

    for (const auto& line : lines)
        EXPECT_NEAR (graphXForFrequency (view->axes, line.hz, 636), line.x, 0.01f) << line.hz;

    // The dB lines with the floor at -20.
    prepared.setParameter ("max_reduction", 15.0f);
    view->timerCallback();
    std::vector<int> ys;
    for (const auto d : view->graph.dbGridLevels())
        ys.push_back ((int) view->graph.yForDb ((float) d, 156));
    // About 34 px per 5 dB from 0 dB at row 10 down to the -20 dB floor near row 147, truncated to
    // whole rows.
    EXPECT_EQ (ys, (std::vector<int> { 10, 44, 79, 113, 147 }));
}

TEST_F (GainView, WithoutFramesTheCurveIsAFlatLineAtTheStartingLevel)
{
    auto view = build();

    // -R, 5 dB above the floor of the first update.
    for (const auto level : view->graph.curve)
        ASSERT_FLOAT_EQ (level, -15.0f);
    // Before the first tick the floor is at its deepest; the curve, however, already starts at
    // -15.
    EXPECT_FLOAT_EQ (view->axes.minDb, -65.0f);

    // This tick moves the floor but, with no frames waiting, leaves the curve untouched.
    view->timerCallback();
    EXPECT_FLOAT_EQ (view->axes.minDb, -20.0f);

    for (const auto level : view->graph.curve)
        ASSERT_FLOAT_EQ (level, -15.0f);

    // The curve is drawn as 51 points from x 2 to x 633; their spacing is not even (2, 40, 70,
    // ...).
    const auto points = view->graph.curvePoints (636, 156);
    ASSERT_EQ (points.size(), 51u);
    EXPECT_EQ (points[0].x, 2.0f);
    EXPECT_EQ (points[1].x, 40.0f);
    EXPECT_EQ (points[2].x, 70.0f);
    EXPECT_EQ (points.back().x, 633.0f);

    // Every point's y is the truncated row of -15 dB, so the line is flat.
    for (const auto& p : points)
        EXPECT_EQ (p.y, (float) (int) view->graph.yForDb (-15.0f, 156));
}

TEST_F (GainView, AllWaitingFramesAreTakenButOnlyTheNewestEntersWithOneSmoothingStep)
{
    auto view = build();
    view->timerCallback();   // floor -20

    pushMask (1.0f);
    pushMask (0.01f);
    pushMask (0.1f);   // -20 dB
    view->timerCallback();

    // Equal indices mean the tick read all three waiting frames.
    EXPECT_EQ (prepared.context.gainMask.readIndex.load(), prepared.context.gainMask.writeIndex.load());

    // Only the newest frame (0.1, i.e. -20 dB) counts, mixed once with weight 0.4: 0.4 * -20 + 0.6
    // * -15 = -17. Either older frame would give a different level.
    for (const auto level : view->graph.curve)
        ASSERT_NEAR (level, 0.4f * -20.0f + 0.6f * -15.0f, 1.0e-4f);

    // A tick without frames leaves the curve as it is.
    view->timerCallback();
    // Still -17: a tick with no frames applies no further smoothing step.
    EXPECT_NEAR (view->graph.curve[100], -17.0f, 1.0e-4f);
}

TEST_F (GainView, NaNAndInfiniteGainsStayOnTheAxis)
{
    auto view = build();
    view->timerCallback();

    std::vector<float> mask (334, 0.5f);
    mask[10] = std::numeric_limits<float>::quiet_NaN();
    mask[11] = std::numeric_limits<float>::infinity();
    mask[12] = -std::numeric_limits<float>::infinity();
    mask[13] = 0.0f;
    prepared.context.gainMask.push (mask);

    // The first frame is pushed before the loop, so each of the 30 ticks reads exactly one frame.
    // After 30 steps of weight 0.4 the start's remaining share is 0.6^30, far below the 0.01
    // tolerance.
    for (int i = 0; i < 30; ++i)
    {
        if (i > 0)
            prepared.context.gainMask.push (mask);
        view->timerCallback();
    }

    for (const auto level : view->graph.curve)
        ASSERT_TRUE (std::isfinite (level));

    EXPECT_NEAR (view->graph.curve[10], -20.0f, 0.01f);   // NaN: the floor
    EXPECT_NEAR (view->graph.curve[11], 0.0f, 0.01f);     // +inf: the top
    EXPECT_NEAR (view->graph.curve[12], -20.0f, 0.01f);
    EXPECT_NEAR (view->graph.curve[13], -20.0f, 0.01f);   // a gain of 0 lies on the floor

    // A NaN level maps to the floor's row too, not to a NaN coordinate.
    EXPECT_FLOAT_EQ (view->graph.yForDb (std::numeric_limits<float>::quiet_NaN(), 156),
                     view->graph.yForDb (-20.0f, 156));
    (void) views_test::snapshotOf (*view);
}

TEST_F (GainView, UnpreparedRateOrEqualLogLimitsPutEverythingAtTheLeftEnd)
{
    prepared.context.sampleRate = 0.0f;
    auto view = build();

    // Before the first update both log limits are 1.
    EXPECT_FLOAT_EQ (view->axes.logMinHz, view->axes.logMaxHz);
    // With no span between the log limits, any frequency is expected at the left end, x 2.
    EXPECT_FLOAT_EQ (graphXForFrequency (view->axes, 1000.0f, 636), 2.0f);
    EXPECT_FLOAT_EQ (view->bandVisualizer.band12X, 2.0f);

    prepared.setParameter ("spectralfocus", 1.0f);
    // A rate of 0 must still leave both limits finite after the tick, and the splits stay at the
    // left end.
    view->timerCallback();

    EXPECT_TRUE (std::isfinite (view->axes.logMinHz));
    EXPECT_TRUE (std::isfinite (view->axes.logMaxHz));
    EXPECT_FLOAT_EQ (view->bandVisualizer.band12X, 2.0f);
    EXPECT_FLOAT_EQ (view->bandVisualizer.band23X, 2.0f);
    (void) views_test::snapshotOf (*view);

    // A view squeezed to nothing gives its children no size and still paints its frame.
    view->setSize (3, 3);
    // The graph is inset 2 px on every side, so 3 - 4 leaves a negative size, which ends up as an
    // empty 0 x 0 rectangle.
    EXPECT_EQ (view->graph.getBounds(), juce::Rectangle<int> (2, 2, 0, 0));
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    // Painting the empty graph only needs to complete.
    view->graph.paint (g);
}

TEST_F (GainView, FrequencyLabelsRoundAfterTheThousandTest)
{
    struct Case { float hz; const char* text; };
    // The kHz choice is made on the unrounded value, so 999.6 Hz stays in Hz and then rounds to
    // 1000Hz. kHz values keep one decimal unless it is zero, and 64.5 rounds up to 65Hz.
    const Case cases[] = { { 100.0f, "100Hz" }, { 300.0f, "300Hz" }, { 1000.0f, "1kHz" }, { 3000.0f, "3kHz" },
                           { 999.6f, "1000Hz" }, { 1500.0f, "1.5kHz" }, { 64.5f, "65Hz" }, { 12340.0f, "12.3kHz" } };

    for (const auto& c : cases)
        EXPECT_EQ (GainGraph::formatFrequency (c.hz), juce::String (c.text)) << c.hz;
}

TEST_F (GainView, OverlayFollowsSpectralFocusAndItsSplitsAtEachTick)
{
    auto view = build();
    view->timerCallback();
    EXPECT_FALSE (view->bandVisualizer.isVisible());

    prepared.setParameter ("spectralfocus", 1.0f);
    prepared.setParameter ("band1-2", 300.0f);
    prepared.setParameter ("band2-3", 3000.0f);
    view->timerCallback();

    auto& overlay = view->bandVisualizer;
    EXPECT_TRUE (overlay.isVisible());
    // The overlay lies exactly over the graph, so its x coordinates match graphXForFrequency.
    EXPECT_EQ (overlay.getBounds(), view->graph.getBounds());
    EXPECT_FLOAT_EQ (overlay.band12Hz, 300.0f);
    EXPECT_FLOAT_EQ (overlay.band23Hz, 3000.0f);
    // The same positions as the 300 Hz and 3 kHz grid lines above.
    EXPECT_NEAR (overlay.band12X, 196.70f, 0.01f);
    EXPECT_NEAR (overlay.band23X, 505.50f, 0.01f);

    prepared.setParameter ("spectralfocus", 0.0f);
    prepared.setParameter ("band1-2", 500.0f);
    view->timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    // While Spectral Focus is off the tick hides the overlay without copying the new 500 Hz split.
    EXPECT_FLOAT_EQ (overlay.band12Hz, 300.0f) << "a hidden overlay keeps its fields";
}
