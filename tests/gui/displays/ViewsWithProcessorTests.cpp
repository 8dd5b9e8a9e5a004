/*
 * Tests the displays against the plug-in's real processor. The fixture prepares it at 48 kHz with
 * 480-sample blocks, and each processTick() builds a synthetic voiced signal in noise and
 * processes it. The tests then call the views' timerCallback() directly, standing in for the
 * message thread's timer. One test checks that the signal view changes noticeably in each of the
 * four visualization modes. The other checks that the gain curve moves within the axis range and
 * that the band overlay appears with the expected split frequencies.
 */
#include "GainVisualizer.h"
#include "PluginProcessor.h"
#include "SpectrogramWrapper.h"
#include "ViewsTestSupport.h"

#include <cmath>

namespace
{
// The plug-in's own processor fed with a voiced, speech-like signal in noise, block after block, while the views'
// timers are ticked as the message thread would tick them.
class ViewsWithProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must run before processTick(), which relies on the buffer and processor prepared at this
        // block size.
        processor.prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
    }

    // About 20 ms of audio: a 150 Hz buzz with harmonics, switched on and off like syllables, in white noise.
    void processTick()
    {
        // Two blocks of 480 samples make 960 samples, which is 20 ms at 48 kHz.
        for (int block = 0; block < 2; ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const double t = (double) sampleIndex / 48000.0;
                // A 0.4 s cycle: voiced for the first 0.25 s, then only noise for 0.15 s.
                const bool voiced = std::fmod (t, 0.4) < 0.25;
                double voice = 0.0;

                // Harmonic k is scaled by 1/k, so the buzz is dominated by its low harmonics.
                for (int harmonic = 1; harmonic <= 12; ++harmonic)
                    voice += std::sin (juce::MathConstants<double>::twoPi * 150.0 * harmonic * t) / harmonic;

                // The noise spans ±0.03, and the voice adds 0.15 times the harmonic sum only while
                // voiced.
                const auto sample = (float) ((voiced ? 0.15 * voice : 0.0) + 0.03 * (random.nextFloat() * 2.0f - 1.0f));
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            processor.processBlock (buffer, midi);
        }
    }

    static constexpr int blockSize = 480;
    PelloraAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // A fixed seed makes the noise, and so the snapshots, the same on every run.
    juce::Random random { 3 };
    long long sampleIndex = 0;
};

// Counts pixels where any colour channel differs by more than 8, ignoring alpha. The two images
// must be the same size.
double fractionDiffering (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                ++differing;
        }
    }

    return (double) differing / (a.getWidth() * a.getHeight());
}
} // namespace

TEST_F (ViewsWithProcessor, SignalViewMovesInEverySpectrumAndWaveformMode)
{
    auto& settings = *processor.uiContext.settings.getUserSettings();
    SpectrogramWrapper view (processor.uiContext);
    view.setVisible (true);
    view.setBounds (0, 0, 640, 165);

    for (const int mode : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (mode);
        settings.setValue ("visualization", mode);
        // Delivers the settings change now, so the view has switched mode before the assertion.
        settings.dispatchPendingMessages();
        ASSERT_EQ (view.mode, mode);

        // 60 ticks, about 1.2 s of audio, fill the view before the first snapshot.
        for (int tick = 0; tick < 60; ++tick)
        {
            processTick();
            view.timerCallback();
        }

        const auto before = views_test::snapshotOf (view);

        for (int tick = 0; tick < 10; ++tick)
        {
            processTick();
            view.timerCallback();
        }

        const auto after = views_test::snapshotOf (view);
        // More than 2 % of the pixels must have changed over the next 10 ticks.
        EXPECT_GT (fractionDiffering (before, after), 0.02);
    }

    // Clears the stored user settings, so the chosen mode does not carry over into other runs.
    settings.clear();
}

TEST_F (ViewsWithProcessor, GainCurveFollowsTheMaskAndTheSplitsFollowTheParameters)
{
    GainVisualizer view (processor.uiContext);
    view.setBounds (0, 0, 640, 160);

    for (int tick = 0; tick < 50; ++tick)
    {
        processTick();
        view.timerCallback();
    }

    // The curve left its flat starting line and stays on the axis.
    const auto& curve = view.graph.curve;
    // The first three points are skipped, and the spread is checked over the rest.
    const auto [lowest, highest] = std::minmax_element (curve.begin() + 3, curve.end());
    EXPECT_GT (*highest - *lowest, 1.0f);
    EXPECT_GE (*lowest, view.axes.minDb);
    EXPECT_LE (*highest, view.axes.maxDb);

    // Spectral Focus: the overlay appears with the splits where the processor keeps them.
    processor.parameters.getParameter ("spectralfocus")->setValueNotifyingHost (1.0f);
    // One tick and one timer call let the view pick up the parameter change.
    processTick();
    view.timerCallback();
    EXPECT_TRUE (view.bandVisualizer.isVisible());
    EXPECT_FLOAT_EQ (view.bandVisualizer.band12Hz, 300.0f);
    EXPECT_FLOAT_EQ (view.bandVisualizer.band23Hz, 2000.0f);
}
