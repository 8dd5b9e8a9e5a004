/*
 * Tests the container that chooses its signal views from the stored visualization setting. Mode 1
 * stacks the input spectrogram over the output one, 2 shows the output alone, 3 the reduction
 * spectrogram and 4 the waveform, which is also the choice when nothing is stored. Modes 5 and 6
 * hide the container and stop its 20 ms timer. Setting changes arrive as pending settings
 * messages; each one empties the spectrum FIFOs from the reader side and blackens the spectrogram
 * histories. Each tick drains only the feeds of the views shown and turns every frame into an
 * image column.
 */
#include "SettingsFooter.h"
#include "SpectrogramWrapper.h"
#include "ViewsTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
std::vector<float> uniformFrame (float magnitude)
{
    // 334 magnitudes, the frame length a spectrogram takes (see the frame size checked at the
    // end).
    return std::vector<float> (334, magnitude);
}

// Frames waiting in a ring, from its two indices with wrap-around: with 10 slots, read 8 and write
// 2 give 10 - 6 = 4 waiting; equal indices give 0.
int pending (const FrameFifo& fifo)
{
    const int r = fifo.readIndex.load();
    const int w = fifo.writeIndex.load();
    return w >= r ? w - r : (int) fifo.slots.size() - (r - w);
}

struct Shown
{
    bool input, output, reduction, waveform;
};

void expectShown (const SpectrogramWrapper& view, Shown shown)
{
    EXPECT_EQ (view.inputSpectrogram.isVisible(), shown.input);
    EXPECT_EQ (view.outputSpectrogram.isVisible(), shown.output);
    EXPECT_EQ (view.reductionSpectrogram.isVisible(), shown.reduction);
    EXPECT_EQ (view.waveform.isVisible(), shown.waveform);
}

class SignalViewContainer : public ::testing::Test
{
protected:
    // The container as the editor builds it: the setting in place first, then constructed and laid out.
    std::unique_ptr<SpectrogramWrapper> build (int visualization)
    {
        // A value of 0 writes nothing, so build (0) tests the case with no stored setting.
        if (visualization != 0)
            prepared.setVisualization (visualization);

        // Built after the setting is in place, so the constructor itself applies the mode.
        auto view = std::make_unique<SpectrogramWrapper> (prepared.context);
        view->setVisible (true);
        view->setBounds (0, 0, 640, 165);
        return view;
    }

    void changeSetting (int visualization)
    {
        prepared.setVisualization (visualization);
        // Delivers the change notice now, so the container has switched modes before the next line
        // of the test.
        prepared.context.settings.getUserSettings()->dispatchPendingMessages();
    }

    views_test::PreparedContext prepared;
};
} // namespace

TEST_F (SignalViewContainer, WithoutAStoredSettingTheWaveformFillsTheView)
{
    auto view = build (0);

    // With nothing stored, the container falls back to the waveform mode, 4.
    EXPECT_EQ (view->mode, 4);
    expectShown (*view, { false, false, false, true });
    EXPECT_EQ (view->waveform.getBounds(), juce::Rectangle<int> (0, 0, 640, 165));
    EXPECT_TRUE (view->isTimerRunning());
    EXPECT_EQ (view->getTimerInterval(), 20);
}

TEST_F (SignalViewContainer, EachModeShowsItsViewsAndLaysThemOut)
{
    struct Case { int mode; Shown shown; bool timer; };
    const Case cases[] = { { 1, { true, true, false, false }, true },
                           { 2, { false, true, false, false }, true },
                           { 3, { false, false, true, false }, true },
                           { 4, { false, false, false, true }, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto view = build (c.mode);
        expectShown (*view, c.shown);
        EXPECT_TRUE (view->isVisible());
        EXPECT_EQ (view->isTimerRunning(), c.timer);
    }

    // A fresh view in mode 1 for the layout checks, since the loop's views were destroyed.
    auto view = build (1);
    // 165 rows: the upper view has 82, the lower 84 starting on the upper view's last row.
    EXPECT_EQ (view->inputSpectrogram.getBounds(), juce::Rectangle<int> (0, 0, 640, 82));
    EXPECT_EQ (view->outputSpectrogram.getBounds(), juce::Rectangle<int> (0, 81, 640, 84));

    changeSetting (3);
    // A view shown alone takes the full 640 x 165.
    EXPECT_EQ (view->reductionSpectrogram.getBounds(), juce::Rectangle<int> (0, 0, 640, 165));
    changeSetting (2);
    EXPECT_EQ (view->outputSpectrogram.getBounds(), juce::Rectangle<int> (0, 0, 640, 165));
}

TEST_F (SignalViewContainer, HiddenModesHideTheContainerAndStopTheTimer)
{
    for (const int mode : { 5, 6 })
    {
        // A fresh waveform-mode view for each hidden mode, so both start from the same state.
        auto view = build (4);
        changeSetting (mode);

        EXPECT_FALSE (view->isVisible()) << mode;
        EXPECT_FALSE (view->isTimerRunning()) << mode;
        // Only the container is hidden; its children are left as they were.
        EXPECT_TRUE (view->waveform.isVisible()) << "the children keep their visibility";

        changeSetting (1);
        EXPECT_TRUE (view->isTimerRunning()) << "back from a hidden mode";
    }
}

TEST_F (SignalViewContainer, UnknownValueChangesNoVisibilityAndNoTimerButStillEmptiesTheFeeds)
{
    auto view = build (1);
    prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    view->timerCallback();
    // The timer is stopped by hand, so the check below shows that the unknown value does not
    // restart it.
    view->stopTimer();

    prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    changeSetting (0);

    expectShown (*view, { true, true, false, false });
    EXPECT_FALSE (view->isTimerRunning());
    EXPECT_EQ (pending (prepared.context.inputSpectrum), 0);
    // The column drawn by the earlier tick is black again: the history was cleared although no
    // view changed.
    EXPECT_EQ (view->inputSpectrogram.image->getPixelAt (249, 40), juce::Colours::black);

    // From then on a tick does nothing.
    prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    view->timerCallback();
    // The frame stays waiting, so the tick did not read the feed.
    EXPECT_EQ (pending (prepared.context.inputSpectrum), 1);

    // Applied during construction, all four views stay visible with empty bounds.
    prepared.setVisualization (0);
    SpectrogramWrapper fresh (prepared.context);
    fresh.setBounds (0, 0, 640, 165);
    // Here no known mode was ever applied, so every child keeps its default visibility and gets no
    // bounds.
    expectShown (fresh, { true, true, true, true });
    EXPECT_TRUE (fresh.inputSpectrogram.getBounds().isEmpty());
    EXPECT_TRUE (fresh.waveform.getBounds().isEmpty());
}

TEST_F (SignalViewContainer, TickTurnsEveryPendingFrameOfTheShownViewsIntoAColumn)
{
    auto view = build (1);

    for (int i = 0; i < 3; ++i)
        prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    for (int i = 0; i < 2; ++i)
        prepared.context.outputSpectrum.push (uniformFrame (1.0f));
    prepared.context.reductionSpectrum.push (uniformFrame (1.0f));

    view->timerCallback();

    EXPECT_EQ (pending (prepared.context.inputSpectrum), 0);
    EXPECT_EQ (pending (prepared.context.outputSpectrum), 0);
    // The input had three frames and the output two; the one frame in the reduction feed is the
    // check for a hidden view.
    EXPECT_EQ (pending (prepared.context.reductionSpectrum), 1) << "a hidden view's feed is not read";

    // Three columns in the input view, two in the output view, counted from the right.
    const auto& input = *view->inputSpectrogram.image;
    const auto& output = *view->outputSpectrogram.image;
    // The newest column is at x 249, so three frames fill 247 to 249 and leave 246 transparent.
    EXPECT_EQ (input.getPixelAt (247, 40).getAlpha(), 255);
    EXPECT_EQ (input.getPixelAt (246, 40).getAlpha(), 0);
    // Two frames fill only 248 and 249.
    EXPECT_EQ (output.getPixelAt (248, 40).getAlpha(), 255);
    EXPECT_EQ (output.getPixelAt (247, 40).getAlpha(), 0);
}

TEST_F (SignalViewContainer, ModeChangeEmptiesTheFeedsFromTheReaderSideAndBlackensTheHistories)
{
    auto view = build (1);

    prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    view->timerCallback();

    for (int i = 0; i < 4; ++i)
        prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    prepared.context.reductionSpectrum.push (uniformFrame (1.0f));
    prepared.context.gainMask.push (uniformFrame (1.0f));

    const int writeBefore = prepared.context.inputSpectrum.writeIndex.load();
    // One frame before the tick and four after it, so the write index is 5.
    ASSERT_EQ (writeBefore, 5);

    changeSetting (2);

    for (auto* fifo : { &prepared.context.inputSpectrum, &prepared.context.outputSpectrum, &prepared.context.reductionSpectrum })
        EXPECT_EQ (pending (*fifo), 0);

    // The audio side's index is left alone: the writer goes on where it was.
    EXPECT_EQ (prepared.context.inputSpectrum.writeIndex.load(), writeBefore);
    EXPECT_EQ (pending (prepared.context.gainMask), 1) << "the gain view's feed is not touched";

    const auto& image = *view->inputSpectrogram.image;
    // Points across the whole image, including (10, 81) far from the drawn column, so the entire
    // history is black and not only the drawn part.
    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (249, 0), juce::Point<int> (249, 40), juce::Point<int> (10, 81) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colours::black);

    // New frames still arrive after the emptying.
    prepared.context.outputSpectrum.push (uniformFrame (1.0f));
    view->timerCallback();
    // The output view shown in mode 2 draws the frame that arrived after the emptying.
    EXPECT_NE (view->outputSpectrogram.image->getPixelAt (249, 40), juce::Colours::black);
}

TEST_F (SignalViewContainer, ChoosingAnotherUIScaleKeepsWhatTheViewsHaveDrawn)
{
    // The footer as the editor builds it, on the same settings; its opening notice applies the stored scale.
    SettingsFooter footer (prepared.context);
    footer.setSize (648, 17);
    // The footer's opening notice is delivered first, so the stored scale is applied before
    // anything is drawn.
    prepared.context.settings.getUserSettings()->dispatchPendingMessages();
    views_test::deliverPendingMessages();

    auto view = build (4);
    juce::AudioBuffer<float> block (1, 48000);
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
    prepared.context.inputWaveform.pushChannelMean (block);
    prepared.context.outputWaveform.pushChannelMean (block);
    view->timerCallback();

    const auto drawn = [&view]
    {
        std::vector<juce::Range<float>> levels;
        for (auto* channel : view->waveform.channels)
            for (const auto& level : channel->levels)
                levels.push_back (level);
        return levels;
    };
    const auto before = drawn();
    // More than ten entries wider than 0.1, so an envelope left empty cannot pass the equality
    // check below.
    ASSERT_GT (std::count_if (before.begin(), before.end(), [] (auto r) { return r.getLength() > 0.1f; }), 10);

    footer.scalingBox.setSelectedId (3, juce::sendNotificationSync);
    prepared.context.settings.getUserSettings()->dispatchPendingMessages();
    // The box's third choice sets a global scale of 1.5.
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    // Every envelope range is identical after the rescale.
    EXPECT_EQ (drawn(), before);

    // A spectrogram's history stays too; choosing another view still starts it afresh.
    changeSetting (1);
    prepared.context.inputSpectrum.push (uniformFrame (1.0f));
    view->timerCallback();
    const auto& image = *view->inputSpectrogram.image;
    // The newest column has been drawn, so the check after the next scale change has something to
    // lose.
    ASSERT_NE (image.getPixelAt (249, 40), juce::Colours::black);

    footer.scalingBox.setSelectedId (1, juce::sendNotificationSync);
    prepared.context.settings.getUserSettings()->dispatchPendingMessages();
    // Going back to the first choice of scale also keeps the spectrogram's history.
    EXPECT_NE (image.getPixelAt (249, 40), juce::Colours::black);

    changeSetting (2);
    // A change of view does blacken it.
    EXPECT_EQ (image.getPixelAt (249, 40), juce::Colours::black);

    footer.scalingBox.setSelectedId (2, juce::sendNotificationSync);
}

TEST_F (SignalViewContainer, WaveformModeClearsTheEnvelopesAndTakesWhatTheRingsHeld)
{
    auto view = build (1);
    // A non-empty range seeded at index 10, so the clearing on entering waveform mode can be seen.
    view->waveform.channels[0]->levels.set (10, { -0.5f, 0.5f });

    juce::AudioBuffer<float> block (1, 1000);
    block.clear();
    prepared.context.inputWaveform.pushChannelMean (block);
    prepared.context.outputWaveform.pushChannelMean (block);

    view->timerCallback();
    // In mode 1 the tick leaves all 1000 samples in the input ring.
    EXPECT_EQ ((int) prepared.context.inputWaveform.count, 1000) << "the rings are not read in spectrum modes";

    changeSetting (4);
    // Entering mode 4 resets the seeded range to an empty one.
    EXPECT_EQ (view->waveform.channels[0]->levels[10], juce::Range<float>());

    view->timerCallback();
    // The first waveform tick drains both rings.
    EXPECT_EQ ((int) prepared.context.inputWaveform.count, 0);
    EXPECT_EQ ((int) prepared.context.outputWaveform.count, 0);
}

TEST_F (SignalViewContainer, FeedsThatGetTheirSlotsAfterTheViewWasBuiltAreReadSafely)
{
    // An editor opened before the processor was prepared: the FIFOs have no slots yet.
    views_test::PreparedContext unprepared;
    for (auto* fifo : { &unprepared.context.inputSpectrum, &unprepared.context.outputSpectrum, &unprepared.context.reductionSpectrum })
        fifo->slots.clear();

    unprepared.setVisualization (2);
    SpectrogramWrapper view (unprepared.context);
    view.setBounds (0, 0, 640, 165);
    view.timerCallback();
    // With no slots in the FIFOs the tick reads nothing and the view's frame stays empty.
    EXPECT_TRUE (view.outputSpectrogram.frame.empty());

    // Slots given after the view was built; the next tick reads the feed and sizes the frame to
    // 334 values.
    unprepared.context.outputSpectrum.reset (10);
    unprepared.context.outputSpectrum.push (uniformFrame (1.0f));
    view.timerCallback();

    EXPECT_EQ (view.outputSpectrogram.frame.size(), 334u);
    // The frame is drawn as the newest column, x 249.
    EXPECT_EQ (view.outputSpectrogram.image->getPixelAt (249, 40).getAlpha(), 255);
}
