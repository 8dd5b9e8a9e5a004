/*
 * Tests the live waveform view and the types it reads from. A WaveformRing receives mono blocks
 * through pushChannelMean(). updateFromRings() drains the input and output rings by the same count
 * into two WaveformChannels, each storing one min/max range per point of `samplesPerPoint`
 * samples, scaled by 1.2. updateSampleRate() derives the point length and latency in points from
 * the UIContext. The zoom is changed by drag and wheel, and paint lowers it when the envelope
 * overshoots. The helpers read members directly so the tests can check counts, indices and levels.
 */
#include "LiveWaveformComponent.h"
#include "ViewsTestSupport.h"

#include <cmath>

namespace
{
// Writes one mono block into a ring as the audio thread does.
void writeBlock (WaveformRing& ring, const std::vector<float>& samples)
{
    // A single channel, so the channel mean is the sample itself.
    juce::AudioBuffer<float> block (1, (int) samples.size());
    for (int i = 0; i < (int) samples.size(); ++i)
        block.setSample (0, i, samples[(size_t) i]);
    ring.pushChannelMean (block);
}

std::vector<float> ramp (int n, float start, float step)
{
    std::vector<float> samples ((size_t) n);
    for (int i = 0; i < n; ++i)
        samples[(size_t) i] = start + step * (float) i;
    return samples;
}

int countOf (const WaveformRing& ring)
{
    // Samples written into the ring and not yet taken by the view.
    return (int) ring.count;
}

int pointIndex (const WaveformChannel& channel, int back)
{
    // The point `back` steps before `nextSample`. Adding numPoints keeps the result non-negative
    // for `back` up to numPoints.
    return (channel.nextSample.load() - back + WaveformChannel::numPoints) % WaveformChannel::numPoints;
}

bool pathIsFinite (const juce::Path& path)
{
    // A NaN or infinite coordinate anywhere in the path shows up in its bounds.
    const auto bounds = path.getBounds();
    return std::isfinite (bounds.getX()) && std::isfinite (bounds.getY())
        && std::isfinite (bounds.getWidth()) && std::isfinite (bounds.getHeight());
}
} // namespace

TEST (WaveformView, PointLengthAndLatencyFollowTheSampleRate)
{
    struct Case { float sampleRate; int latency; int samplesPerPoint; int latencyPoints; };
    // The expected values fit samplesPerPoint = 20160000 / rate truncated, for example 20160000 /
    // 44100 = 457.1 gives 457. They also fit latencyPoints = latency / samplesPerPoint rounded,
    // for example 10240 / 210 = 48.8 gives 49.
    const Case cases[] = { { 48000.0f, 5120, 420, 12 }, { 44100.0f, 5120, 457, 11 }, { 96000.0f, 10240, 210, 49 },
                           { 192000.0f, 20480, 105, 195 }, { 32000.0f, 2560, 630, 4 } };

    for (const auto& c : cases)
    {
        views_test::PreparedContext prepared (c.sampleRate);
        prepared.context.latency = c.latency;
        LiveWaveformComponent view;
        view.updateSampleRate (prepared.context);

        EXPECT_EQ (view.samplesPerPoint, c.samplesPerPoint) << c.sampleRate;
        EXPECT_EQ (view.channels[0]->samplesPerPoint, c.samplesPerPoint);
        EXPECT_EQ (view.channels[1]->samplesPerPoint, c.samplesPerPoint);
        EXPECT_EQ (view.latencyPoints, c.latencyPoints) << c.sampleRate;
        EXPECT_EQ (view.knownSampleRate, (int) c.sampleRate);
    }
}

TEST (WaveformView, SampleRateOfZeroBeforePreparationKeepsThePointLength)
{
    views_test::PreparedContext prepared;
    prepared.context.sampleRate = 0.0f;
    prepared.context.latency = 0;

    LiveWaveformComponent view;
    view.updateSampleRate (prepared.context);
    // A rate of 0 keeps the default of 420 samples per point, and a latency of 0 gives 0 latency
    // points.
    EXPECT_EQ (view.samplesPerPoint, 420);
    EXPECT_EQ (view.latencyPoints, 0);

    // A NaN rate is ignored in the same way.
    prepared.context.sampleRate = std::numeric_limits<float>::quiet_NaN();
    view.updateSampleRate (prepared.context);
    EXPECT_EQ (view.samplesPerPoint, 420);
}

TEST (WaveformView, EachPointHoldsMinimumAndMaximumOfItsSamplesScaledBy1_2)
{
    for (const float sampleRate : { 48000.0f, 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (sampleRate);
        views_test::PreparedContext prepared (sampleRate);
        LiveWaveformComponent view;
        view.inputRing = &prepared.context.inputWaveform;
        view.outputRing = &prepared.context.outputWaveform;
        view.updateSampleRate (prepared.context);
        const int spp = view.samplesPerPoint;

        // The first sample stores the empty first point and opens the next; samples spp and 2 spp close points 2 and 3.
        const int n = 2 * spp + 1;
        writeBlock (prepared.context.inputWaveform, ramp (n, -0.5f, 0.001f));
        writeBlock (prepared.context.outputWaveform, ramp (n, 0.25f, -0.0005f));
        view.updateFromRings (prepared.context);

        // Both rings held n samples, so both are fully drained.
        EXPECT_EQ (countOf (prepared.context.inputWaveform), 0);
        EXPECT_EQ (countOf (prepared.context.outputWaveform), 0);

        const auto& input = *view.channels[0];
        const auto& output = *view.channels[1];
        // Points 1, 2 and 3 were stored, so writing goes on at index 3.
        EXPECT_EQ (input.nextSample.load(), 3);
        // The first sample stored the empty starting point as (0, 0).
        EXPECT_EQ (input.levels[1], juce::Range<float> (0.0f, 0.0f));

        // Point 2 covers samples 0 .. spp - 1, point 3 samples spp .. 2 spp - 1 of the ramp.
        for (int point = 2; point <= 3; ++point)
        {
            // Computed in double and then cast to float, to come within the 1e-5 tolerance of the
            // view's own scaling.
            const int first = (point - 2) * spp;
            const int last = first + spp - 1;
            const auto inputMin = (float) ((double) (-0.5f + 0.001f * (float) first) * 1.2);
            const auto inputMax = (float) ((double) (-0.5f + 0.001f * (float) last) * 1.2);
            EXPECT_NEAR (input.levels[point].getStart(), inputMin, 1.0e-5f) << point;
            EXPECT_NEAR (input.levels[point].getEnd(), inputMax, 1.0e-5f) << point;

            // The output ramp falls, so its maximum is at the first sample and its minimum at the
            // last.
            const auto outputMax = (float) ((double) (0.25f - 0.0005f * (float) first) * 1.2);
            const auto outputMin = (float) ((double) (0.25f - 0.0005f * (float) last) * 1.2);
            EXPECT_NEAR (output.levels[point].getStart(), outputMin, 1.0e-5f) << point;
            EXPECT_NEAR (output.levels[point].getEnd(), outputMax, 1.0e-5f) << point;
        }

        // The closing sample opened the next point.
        EXPECT_EQ (input.samplesToGo.load(), spp);
    }
}

TEST (WaveformView, BothRingsGiveUpOnlyAsManySamplesAsTheShorterHolds)
{
    views_test::PreparedContext prepared;
    LiveWaveformComponent view;
    view.inputRing = &prepared.context.inputWaveform;
    view.outputRing = &prepared.context.outputWaveform;

    writeBlock (prepared.context.inputWaveform, ramp (1000, 0.0f, 0.0f));
    writeBlock (prepared.context.outputWaveform, ramp (300, 0.0f, 0.0f));
    view.updateFromRings (prepared.context);

    // Only 300 samples, the output ring's count, were taken, leaving 1000 - 300 = 700 in the input
    // ring.
    EXPECT_EQ (countOf (prepared.context.inputWaveform), 700);
    EXPECT_EQ (countOf (prepared.context.outputWaveform), 0);
    EXPECT_EQ (prepared.context.inputWaveform.readIndex, 300);

    // A changed rate is noticed at the next tick.
    prepared.context.sampleRate = 96000.0f;
    // updateFromRings() reads the rate again, and 20160000 / 96000 = 210.
    view.updateFromRings (prepared.context);
    EXPECT_EQ (view.samplesPerPoint, 210);
}

TEST (WaveformView, DragAndWheelZoomStayWithinTheirLimits)
{
    LiveWaveformComponent view;
    view.setSize (640, 165);

    const auto drag = [&view] (float fromY, float toY)
    {
        view.mouseDrag (views_test::mouseEventAt (view, { 100.0f, toY }, { 100.0f, fromY }, true));
    };

    drag (50.0f, 150.0f);   // 100 px down
    // Each drag applies the whole distance from the mouse-down point: 100 px down takes 0.1 off
    // the starting 5.
    EXPECT_NEAR (view.zoom, 4.9f, 1.0e-5f);
    drag (50.0f, 150.0f);   // the whole distance again
    EXPECT_NEAR (view.zoom, 4.8f, 1.0e-5f);

    for (int i = 0; i < 200; ++i)
        drag (150.0f, 0.0f);   // far up
    // Dragging stops at an upper limit of 20.
    EXPECT_FLOAT_EQ (view.zoom, 20.0f);

    juce::MouseWheelDetails wheel {};
    const auto still = views_test::mouseEventAt (view, { 100.0f, 80.0f }, { 100.0f, 80.0f }, false);

    wheel.deltaY = 0.0029f;
    view.mouseWheelMove (still, wheel);
    // A wheel movement of 0.003 or less changes nothing.
    EXPECT_FLOAT_EQ (view.zoom, 20.0f);   // too small a movement (0.003 or less)

    wheel.deltaY = 0.1f;
    view.mouseWheelMove (still, wheel);
    EXPECT_FLOAT_EQ (view.zoom, 5.0f);    // the wheel's upper limit is lower than the drag's

    wheel.deltaY = 1.0f;
    view.mouseWheelMove (still, wheel);
    // A wheel step of 1.0 takes the zoom from 5 to 3.8.
    EXPECT_NEAR (view.zoom, 3.8f, 1.0e-5f);

    wheel.deltaY = 10.0f;
    view.mouseWheelMove (still, wheel);
    // A wheel step of 10 clamps the zoom to the lower limit of 0.5.
    EXPECT_FLOAT_EQ (view.zoom, 0.5f);

    const auto dragged = views_test::mouseEventAt (view, { 100.0f, 80.0f }, { 100.0f, 40.0f }, true);
    wheel.deltaY = -1.0f;
    view.mouseWheelMove (dragged, wheel);
    EXPECT_FLOAT_EQ (view.zoom, 0.5f);    // ignored while dragging

    for (int i = 0; i < 100; ++i)
        drag (0.0f, 165.0f);
    // Drags stop at the same lower limit of 0.5.
    EXPECT_FLOAT_EQ (view.zoom, 0.5f);
}

TEST (WaveformView, OvershootLowersTheZoomButKeepsItPositive)
{
    LiveWaveformComponent view;
    view.setSize (600, 100);

    const auto paintOnce = [&view] { (void) views_test::snapshotOf (view); };

    // Silence: nothing overshoots.
    paintOnce();
    // The zoom starts at 5.
    EXPECT_FLOAT_EQ (view.zoom, 5.0f);

    // A loud point in the middle of the input: each paint takes 0.04 off until it fits.
    view.channels[0]->levels.set (300, { -0.1f, 0.2f });
    paintOnce();
    // A peak of 0.2 at zoom 5 overshoots, and the first paint takes 0.04 off.
    EXPECT_NEAR (view.zoom, 4.96f, 1.0e-5f);

    for (int i = 0; i < 200; ++i)
        paintOnce();
    // The zoom stops falling once the scaled peak is within 0.85, so the last step leaves it at
    // most one step past that bound.
    EXPECT_LT (view.zoom * 0.2f * 1.0f, 0.85f + 0.04f * 0.2f);
    EXPECT_GT (view.zoom, 4.0f);

    // Infinite and NaN levels: the zoom falls but never reaches 0, and the paths stay finite.
    view.channels[1]->levels.set (200, { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() });
    view.channels[1]->levels.set (201, { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() });

    for (int i = 0; i < 300; ++i)
        paintOnce();
    EXPECT_GT (view.zoom, 0.0f);
    // The zoom settles exactly at minimumOvershootZoom.
    EXPECT_FLOAT_EQ (view.zoom, LiveWaveformComponent::minimumOvershootZoom);

    juce::Path path;
    view.buildEnvelopePath (path, view.channels[1]->levels.begin(), 600, 0, 588);
    EXPECT_TRUE (pathIsFinite (path));
}

TEST (WaveformView, LatencyOfAWholeRingDrawsNothingAndLeavesTheZoom)
{
    LiveWaveformComponent view;
    view.setSize (600, 100);
    view.channels[0]->levels.set (300, { -1.0f, 1.0f });
    view.latencyPoints = 600;

    (void) views_test::snapshotOf (view);
    // With a latency covering the whole ring, nothing is drawn, so nothing can overshoot.
    EXPECT_FLOAT_EQ (view.zoom, 5.0f);
}

TEST (WaveformView, OutputEnvelopeIsDrawnInCyanAlignedForTheLatency)
{
    views_test::PreparedContext prepared;
    LiveWaveformComponent view;
    view.setSize (588, 100);
    view.inputRing = &prepared.context.inputWaveform;
    view.outputRing = &prepared.context.outputWaveform;
    view.updateSampleRate (prepared.context);
    // 5120 / 420 rounds to 12 at 48 kHz.
    ASSERT_EQ (view.latencyPoints, 12);

    // A steady tone of 0.1 in both: 0.12 after scaling, 0.6 of the half height at zoom 5.
    const auto tone = [] (int n)
    {
        // Alternating ±0.1 makes each point's range (-0.12, 0.12) after scaling.
        std::vector<float> samples ((size_t) n);
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = (i % 2 == 0) ? 0.1f : -0.1f;
        return samples;
    };

    // 70 blocks of 4096 samples give about 682 points at 420 samples per point, more than the
    // 588-px view shows.
    for (int block = 0; block < 70; ++block)
    {
        writeBlock (prepared.context.inputWaveform, tone (4096));
        writeBlock (prepared.context.outputWaveform, tone (4096));
        view.updateFromRings (prepared.context);
    }

    const auto snapshot = views_test::snapshotOf (view);
    // The middle of the 588 x 100 view, on the centre line.
    const auto centre = snapshot.getPixelAt (294, 50);
    EXPECT_GT (centre.getBlue(), 200);
    EXPECT_GT (centre.getGreen(), 200);
    EXPECT_LT (centre.getRed(), 60);

    // 0.6 of the half height above the centre line is inside the envelope, the top edge is outside.
    EXPECT_GT (snapshot.getPixelAt (294, 25).getGreen(), 150);
    // y = 5 lies above the envelope's top edge, which is 0.6 of the half height above the centre
    // line.
    EXPECT_LT (snapshot.getPixelAt (294, 5).getGreen(), 60);
    // A peak of 0.6 of the half height does not overshoot, so the zoom stays at 5.
    EXPECT_FLOAT_EQ (view.zoom, 5.0f);
}

TEST (WaveformView, ClearEmptiesEveryPointButKeepsThePosition)
{
    WaveformChannel channel (4);

    for (int i = 0; i < 20; ++i)
        channel.pushSample ((float) i);

    const int position = channel.nextSample.load();
    channel.clear();

    // clear() empties the levels but keeps the write position.
    EXPECT_EQ (channel.nextSample.load(), position);
    // With no samples to go, the next push stores the current point and opens a new one.
    EXPECT_EQ (channel.samplesToGo.load(), 0);

    for (const auto& point : channel.levels)
        ASSERT_EQ (point, juce::Range<float>());

    // The next sample stores the empty point and opens a new one.
    channel.pushSample (7.0f);
    EXPECT_EQ (channel.levels[pointIndex (channel, 0)], juce::Range<float>());
    // The new point starts as a range covering only the pushed sample.
    EXPECT_EQ (channel.current, juce::Range<float> (7.0f, 7.0f));
}
