/*
 * Implements a scrolling min/max waveform of the input and the output. Each WaveformChannel folds
 * incoming samples into one range per point and writes it into a ring of numPoints ranges.
 * updateFromRings moves the samples waiting in the two audio rings into the two channels. paint
 * draws each ring as a filled, tapered envelope, with the output shifted by the latency in points.
 * Zoom is shared: drags and the wheel set it, and buildEnvelopePath lowers it whenever an envelope
 * overshoots.
 */
#include "LiveWaveformComponent.h"

#include <cmath>

namespace
{
// Samples per point times the sample rate: 420 samples per point at 48 kHz, so 600 points span 5.25 s.
constexpr double samplesPerPointTimesRate = 20160000.0;

// Path y of one edge point. A NaN level lies on the centre line and an infinite one at the far side of the
// view's edge, so no coordinate handed to the rasteriser is NaN or infinite; clamping to +-2 is invisible,
// since the view shows -1 to 1, and keeps every overshoot test as it would be.
float envelopeY (float level, float zoom, float taper) noexcept
{
    const float y = -(level * zoom) * taper;

    if (std::isnan (y))
        return 0.0f;

    return juce::jlimit (-2.0f, 2.0f, y);
}

float taperAt (int i, int n) noexcept
{
    // A triangle from 0 at the first point to 1 midway and back toward 0 at n. The eighth root
    // keeps it near 1 except at the ends: tri 0.02 gives about 0.61.
    const float t = (float) (2 * i) / (float) n;
    const float tri = t <= 1.0f ? t : 2.0f - t;
    return std::sqrt (std::sqrt (std::sqrt (tri)));
}
} // namespace

//==============================================================================
WaveformChannel::WaveformChannel (int samplesPerPointToUse)
    : samplesPerPoint (samplesPerPointToUse)
{
    // The ring starts with numPoints empty ranges, so paint can index it before any sample
    // arrives.
    levels.insertMultiple (0, {}, numPoints);
}

void WaveformChannel::pushSample (float x) noexcept
{
    // samplesToGo counts down inside a point. When it reaches 0, the finished range is stored and
    // a new one starts from this sample, so every stored range covers samplesPerPoint samples.
    if (--samplesToGo > 0)
    {
        current = current.getUnionWith (x);
        return;
    }

    int next = nextSample.load() + 1;

    if (next >= levels.size())
        next = 0;

    // Paint starts reading one past nextSample, at the oldest stored point.
    nextSample.store (next);
    levels.set (next, current);
    samplesToGo.store (samplesPerPoint);
    current = juce::Range<float> (x, x);
}

void WaveformChannel::clear() noexcept
{
    levels.fill ({});
    current = {};
    // With samplesToGo at 0, the next pushed sample stores the cleared range and starts a new one.
    samplesToGo.store (0);
}

//==============================================================================
LiveWaveformComponent::LiveWaveformComponent()
{
    setOpaque (true);
    channels.add (new WaveformChannel (samplesPerPoint));
    channels.add (new WaveformChannel (samplesPerPoint));
}

LiveWaveformComponent::~LiveWaveformComponent()
{
    vignette.reset();

    for (int i = channels.size(); --i >= 0;)
        channels.remove (i);
}

void LiveWaveformComponent::updateSampleRate (const UIContext& context)
{
    const float rate = context.sampleRate;

    // Before the processor is prepared the rate may be 0: keep the point length and only follow the latency.
    if (std::isfinite (rate) && rate > 0.0f)
        samplesPerPoint = (int) juce::jlimit (1.0, 1.0e9, samplesPerPointTimesRate / (double) rate);

    for (auto* channel : channels)
        channel->samplesPerPoint = samplesPerPoint;

    // Rounded in single precision, halves away from zero.
    latencyPoints = (int) std::round ((float) context.latency / (float) samplesPerPoint);

    // updateFromRings reruns this method whenever the context's rate differs from this value.
    knownSampleRate = (std::isfinite (rate) && rate > 0.0f && rate < 1.0e9f) ? (int) rate : 0;
}

void LiveWaveformComponent::clearChannels()
{
    for (auto* channel : channels)
        channel->clear();
}

void LiveWaveformComponent::updateFromRings (UIContext& context)
{
    if ((float) knownSampleRate != context.sampleRate)
        updateSampleRate (context);

    if (inputRing == nullptr || outputRing == nullptr)
        return;

    // Takes only as many samples as both rings hold, so the input and output points stay in step;
    // the remainder waits for the next call.
    const int n = juce::jmin ((int) inputRing->count, (int) outputRing->count);

    if (n <= 0)
        return;

    for (int i = 0; i < n; ++i)
        channels[0]->pushSample ((float) ((double) inputRing->popSample() * 1.2));

    for (int i = 0; i < n; ++i)
        channels[1]->pushSample ((float) ((double) outputRing->popSample() * 1.2));

    repaint();
}

void LiveWaveformComponent::buildEnvelopePath (juce::Path& path, const juce::Range<float>* points, int count, int start, int n)
{
    path.preallocateSpace (4 * juce::jmax (0, n) + 8);

    // With no points to draw or an empty ring, the path is left empty and zoom is unchanged.
    if (n <= 0 || count <= 0)
    {
        path.closeSubPath();
        return;
    }

    const auto pointAt = [points, count, start] (int i) -> const juce::Range<float>&
    {
        // start may exceed the ring (nextSample plus the latency): take it modulo the ring, never negative.
        const int index = ((start + i + 1) % count + count) % count;
        return points[index];
    };

    bool overshoot = false;

    // The top edge runs left to right through each point's maximum and the bottom edge runs back
    // through each minimum, which forms one closed outline.
    for (int i = 0; i < n; ++i)
    {
        const float y = envelopeY (pointAt (i).getEnd(), zoom, taperAt (i, n));

        if (i == 0)
            path.startNewSubPath (0.0f, y);
        else
            path.lineTo ((float) i, y);

        if (std::abs (y) > 0.85f)
            overshoot = true;
    }

    for (int i = n; --i >= 0;)
    {
        const float y = envelopeY (pointAt (i).getStart(), zoom, taperAt (i, n));
        path.lineTo ((float) i, y);

        if (std::abs (y) > 1.0f)
            overshoot = true;
    }

    path.closeSubPath();

    // Any overshoot lowers zoom by 0.04 per path, but not below minimumOvershootZoom. Starting
    // from 1.0, both channels overshooting in one paint leaves 0.92.
    if (overshoot)
        zoom = juce::jmax (minimumOvershootZoom, (float) ((double) zoom - 0.04));
}

void LiveWaveformComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (juce::Colours::black);

    // Both envelopes are cut to n points. At the same x, output points are taken latencyPoints
    // newer than input points, so the processed audio lines up with its input.
    const int n = WaveformChannel::numPoints - latencyPoints;

    if (n > 0 && w > 0 && h > 0)
    {
        // Maps point index 0 to n onto 0 to w, and level -1 to 1 onto top to bottom. envelopeY
        // negates the level, so positive levels point upward.
        const auto transform = juce::AffineTransform::fromTargetPoints (0.0f, -1.0f, 0.0f, 0.0f,
                                                                        0.0f, 1.0f, 0.0f, (float) h,
                                                                        (float) n, -1.0f, (float) w, 0.0f);
        const auto drawEnvelope = [&] (const WaveformChannel& channel, int start, juce::Colour colour)
        {
            juce::Path path;
            buildEnvelopePath (path, channel.levels.begin(), channel.levels.size(), start, n);
            g.setColour (colour);
            g.fillPath (path, transform);
        };

        drawEnvelope (*channels[0], channels[0]->nextSample.load(), juce::Colour (0x4cffffff));
        drawEnvelope (*channels[1], channels[1]->nextSample.load() + latencyPoints, juce::Colour (0xff00ffff));
    }

    // The vignette is drawn over both envelopes and darkens them toward the sides.
    if (vignette != nullptr)
        g.drawImage (*vignette, 0, 0, w, h, 0, 0, vignette->getWidth(), vignette->getHeight());

    g.setColour (juce::Colour (0xff6e6e6e));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void LiveWaveformComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (w <= 0 || h <= 0)
    {
        vignette.reset();
        return;
    }

    // Rebuilt at each new size as a radial gradient, clear at the centre and 0x99 black at the
    // radius of the left edge.
    vignette = std::make_unique<juce::Image> (juce::Image::ARGB, w, h, true);

    juce::Graphics g (*vignette);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), (float) w / 2.0f, (float) h / 2.0f,
                                             juce::Colour (0x99000000), 0.0f, (float) h / 2.0f, true));
    g.fillAll();
}

void LiveWaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Each drag event subtracts 0.001 per pixel of distance from the drag start, so the change
    // accumulates: a held 100-px drag lowers zoom by 0.1 on every event.
    zoom = (float) juce::jlimit ((double) minimumDragZoom, (double) maximumDragZoom,
                                 (double) zoom - 0.001 * (double) e.getDistanceFromDragStartY());
}

void LiveWaveformComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events that arrive during a drag are ignored.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // A NaN delta fails this test too and changes nothing.
    if (! (std::abs ((double) wheel.deltaY) > 0.003))
        return;

    // A positive deltaY lowers zoom, for example 0.1 lowers it by 0.12.
    zoom = (float) juce::jlimit ((double) minimumDragZoom, (double) maximumWheelZoom,
                                 (double) zoom - 1.2 * (double) wheel.deltaY);
}
