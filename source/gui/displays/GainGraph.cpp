/*
 * Implements the gain curve. setFifo attaches the frame FIFO and sizes the frame and curve
 * buffers. updateCurve, called from the owner's timer, resets the dB floor and the Hz axis in the
 * shared GraphAxes, drains every pending frame and blends the newest one into the smoothed curve.
 * paint then draws the grid, the labels and the curve from that state. BandVisualizer places its
 * lines from the Hz axis written here, so updateCurve must run before those positions are computed
 * each tick.
 */
#include "GainGraph.h"

#include "Parameters.h"

#include <cmath>

namespace
{
// Vertical grid lines fall every 100 Hz up to 1 kHz and every 1 kHz above it; only
// labelledFrequencies get text.
constexpr float gridFrequencies[] = { 100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
                                      1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f, 9000.0f };
constexpr float labelledFrequencies[] = { 100.0f, 300.0f, 1000.0f, 3000.0f };

// Limits of the floor: with maxDb at 0, the axis spans at least 10 dB and at most 65 dB whatever
// the reductions are.
constexpr float lowestFloorDb = -65.0f;
constexpr float highestFloorDb = -10.0f;
} // namespace

GainGraph::GainGraph (UIContext& contextToUse, GraphAxes& axesToUse)
    : context (contextToUse), axes (axesToUse)
{
    auto& parameters = *context.parameters;
    maxReduction = parameters.getRawParameterValue (ParameterIDs::maxReduction);
    maxReductionBand1 = parameters.getRawParameterValue (ParameterIDs::maxReductionBand1);
    maxReductionBand2 = parameters.getRawParameterValue (ParameterIDs::maxReductionBand2);
    maxReductionBand3 = parameters.getRawParameterValue (ParameterIDs::maxReductionBand3);
    spectralFocus = parameters.getRawParameterValue (ParameterIDs::spectralFocus);
}

GainGraph::~GainGraph() = default;

float GainGraph::currentReduction() const noexcept
{
    const float global = maxReduction->load();

    // With Spectral Focus off, the global reduction alone sets R. With it on, the largest band
    // total does: global 20 with band offsets 0, 6 and -3 gives 26.
    if (spectralFocus->load() == 0.0f)
        return global;

    return juce::jmax (global + maxReductionBand1->load(),
                       global + maxReductionBand2->load(),
                       global + maxReductionBand3->load());
}

float GainGraph::floorForCurrentReductions() const noexcept
{
    // Examples: R 26 gives -31 dB. R 2 gives -7, which is raised to -10. R 70 gives -75, which is
    // limited to -65.
    return juce::jlimit (lowestFloorDb, highestFloorDb, -5.0f - currentReduction());
}

void GainGraph::setFifo (FrameFifo& fifoToDrain)
{
    fifo = &fifoToDrain;

    // The frame length comes from the FIFO's first slot. A FIFO with no slots falls back to the
    // current maxBin, and updateCurve grows the buffers once slots appear.
    const auto frameLength = fifoToDrain.slots.empty() ? (size_t) axes.maxBin : fifoToDrain.slots.front().size();
    // -R, not -5 - R: the flat starting line lies up to 5 dB above the floor of the first update.
    const float startLevel = juce::jlimit (lowestFloorDb, highestFloorDb, -currentReduction());

    frame.assign (frameLength, 0.0f);
    curve.assign (frameLength, startLevel);
    // maxBin and its log are set to the frame length so that xForBin spans exactly the bins the
    // curve holds.
    axes.maxBin = (float) frameLength;
    axes.logMaxBin = std::log (axes.maxBin);
}

float GainGraph::binFrequency (float bin) const noexcept
{
    // Maps bins to Hz with fftSize/2 + 1 bins up to Nyquist. With fftSize 1024 at 48000 Hz, bin 3
    // maps to 3/513 * 24000, about 140 Hz.
    const float bins = context.fftSize / 2.0f + 1.0f;
    return bin / bins * context.sampleRate / 2.0f;
}

void GainGraph::updateCurve()
{
    axes.minDb = floorForCurrentReductions();

    // Before preparation the rate or the FFT size may be 0: the axis keeps its last usable limits.
    const float logLow = std::log (binFrequency (axes.minBin));
    const float logHigh = std::log (binFrequency (axes.maxBin));

    if (std::isfinite (logLow) && std::isfinite (logHigh) && logHigh > logLow)
    {
        axes.logMinHz = logLow;
        axes.logMaxHz = logHigh;
    }

    if (fifo == nullptr)
        return;

    // A FIFO given its slots after the graph was attached must not be copied into a shorter buffer.
    if (! fifo->slots.empty() && frame.size() < fifo->slots.front().size())
    {
        frame.resize (fifo->slots.front().size(), 0.0f);
        curve.resize (frame.size(), axes.minDb);
    }

    bool tookFrame = false;

    // Every queued frame is popped into the same buffer, so only the newest one reaches the
    // smoothing and older frames are dropped.
    while (fifo->pop (frame.data()))
        tookFrame = true;

    if (tookFrame)
    {
        const float smoothing = axes.smoothing;

        for (size_t i = 0; i < frame.size() && i < curve.size(); ++i)
        {
            // A NaN or negative gain has no level and counts as the floor; +inf is the top, and log10 of 0 is -inf,
            // which the limit maps to the floor.
            const float level = 20.0f * std::log10 (frame[i]);
            const float db = std::isnan (level) ? axes.minDb : juce::jlimit (axes.minDb, axes.maxDb, level);
            // One-pole smoothing. With smoothing 0.4, a bin at -30 dB whose new frame reads -10 dB
            // moves to -22 dB.
            curve[i] = smoothing * db + (1.0f - smoothing) * curve[i];
        }
    }

    // Repaints even without a new frame, so a changed floor or axis still shows.
    repaint();
}

float GainGraph::xForBin (int bin, int width) const noexcept
{
    const double span = (double) axes.logMaxBin - (double) axes.logMinBin;
    double t = 0.0;

    // Bin 0, whose log is -inf, or an empty span puts the point at the left margin. Results are
    // truncated to whole pixels.
    if (bin > 0 && span > 0.0)
        t = juce::jlimit (0.0, 1.0, (std::log ((double) bin) - (double) axes.logMinBin) / span);

    return (float) (int) ((double) axes.xMargin + t * (double) (width - 2 * axes.xMargin));
}

float GainGraph::yForDb (float db, int height) const noexcept
{
    const float range = axes.maxDb - axes.minDb;
    const float level = std::isnan (db) ? axes.minDb : juce::jlimit (axes.minDb, axes.maxDb, db);
    // n stays within 0.001 to 0.999, so the floor and the top land just inside the plot instead of
    // on its edges.
    const float n = range > 0.0f ? juce::jlimit (0.001f, 0.999f, (level - axes.minDb) / range) : 0.001f;

    // Example: margins 10 and 8 with height 218 leave a 200-px plot. With a range of -30 to 0 dB,
    // -15 dB gives n 0.5 and y 110.
    return (float) axes.topMargin + (float) (height - axes.topMargin - axes.bottomMargin) * (1.0f - n);
}

// A 30 dB range steps by 5, which gives lines from 0 to -30. A 65 dB range steps by 10 and stops
// at -60.
double GainGraph::gridStepForRange (double rangeDb) noexcept
{
    if (rangeDb < 10.0)
        return 1.0;
    if (rangeDb < 16.0)
        return 2.0;
    if (rangeDb < 35.0)
        return 5.0;
    return 10.0;
}

std::vector<double> GainGraph::dbGridLevels() const
{
    const double step = gridStepForRange ((double) axes.maxDb - (double) axes.minDb);
    std::vector<double> levels;

    // A line at the floor itself only when the range is a whole multiple of the step.
    for (double d = axes.maxDb; d >= (double) axes.minDb - 0.01; d -= step)
        levels.push_back (d);

    return levels;
}

std::vector<juce::Point<float>> GainGraph::curvePoints (int width, int height) const
{
    std::vector<juce::Point<float>> points;
    const int firstBin = (int) axes.minBin;
    const int frameLength = (int) juce::jmin (frame.size(), curve.size());
    // Far enough left that a first bin at any non-negative x passes the 10-px test.
    float lastX = -20.0f;

    for (int i = firstBin; i < frameLength; ++i)
    {
        const float x = xForBin (i, width);

        // Skips points within 10 px of the last kept one, except the last bin, which is kept so
        // the curve reaches the right end.
        if (i != frameLength - 1 && std::abs (x - lastX) < 10.0f)
            continue;

        points.emplace_back (x, (float) (int) yForDb (curve[(size_t) i], height));
        lastX = x;
    }

    return points;
}

juce::String GainGraph::formatFrequency (float hz)
{
    // The test is made on the unrounded value: 999.6 Hz reads 1000Hz, not 1kHz.
    if (hz < 1000.0f)
        return juce::String (std::round ((double) hz)) + "Hz";

    // From 1 kHz up, values are rounded to a tenth of a kHz, so 2450 Hz becomes 2.5.
    return juce::String (std::round ((double) hz / 100.0) / 10.0) + "kHz";
}

void GainGraph::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.fillAll (juce::Colours::black);

    g.setColour (juce::Colour (0xff1e1e1e));

    for (const auto hz : gridFrequencies)
    {
        // Until updateCurve has set a usable Hz axis, both limits are equal, so every line sits at
        // the left margin.
        const float x = graphXForFrequency (axes, hz, width);
        g.drawLine (x, 0.0f, x, (float) height);
    }

    g.setColour (juce::Colour (0x66ffffff));
    g.setFont (10.0f);

    for (const auto hz : labelledFrequencies)
    {
        const float x = graphXForFrequency (axes, hz, width);
        g.drawText (formatFrequency (hz), (int) (x - 20.0f), (int) ((float) height - 8.0f), 40, 15,
                    juce::Justification::centredTop, true);
    }

    for (const auto d : dbGridLevels())
    {
        const int yl = (int) yForDb ((float) d, height);

        g.setColour (juce::Colour (0xff464646));
        g.drawLine (0.0f, (float) yl, (float) width, (float) yl);

        g.setColour (juce::Colour (0x66ffffff));
        g.setFont (10.0f);
        // Rounded through an int so that a level just below 0 never reads "-0dB".
        g.drawText (juce::String ((int) std::round (d)) + "dB", 0, yl - 14, 25, 15,
                    juce::Justification::bottomRight, true);
    }

    // The member path is rebuilt from scratch on every paint.
    path.clear();

    const auto points = curvePoints (width, height);

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            path.startNewSubPath (points[i]);
        else
            path.lineTo (points[i]);
    }

    path = path.createPathWithRoundedCorners (10.0f);

    // A radial fill: opaque cyan at the centre, fading to partly transparent cyan at the radius of
    // the left edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00ffff), (float) width / 2.0f, (float) height / 2.0f,
                                             juce::Colour (0x9900ffff), 0.0f, (float) height / 2.0f, true));
    g.strokePath (path, juce::PathStrokeType (3.0f));
}
