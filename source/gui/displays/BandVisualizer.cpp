/*
 * Implements the band-split overlay. The constructor caches raw parameter pointers for the two
 * splits and the solo band. The mouse handlers turn a pointer near a grip into hover state and
 * turn a drag into new split values, and paint shades the bands and draws from the cached x
 * positions. Drags write through the parameter state between a begin and an end change gesture;
 * endDrag closes any open gesture on mouse-up and in the destructor. The drag limits use band12Hz
 * and band23Hz, which GainVisualizer refreshes each tick, not the value just written.
 */
#include "BandVisualizer.h"

#include "Parameters.h"

#include <cmath>

BandVisualizer::BandVisualizer (UIContext& contextToUse, GraphAxes* axes)
    : context (&contextToUse), graphSettings (axes)
{
    auto& parameters = *context->parameters;
    band12Value = parameters.getRawParameterValue (ParameterIDs::bandSplit12);
    band23Value = parameters.getRawParameterValue (ParameterIDs::bandSplit23);
    soloBandValue = parameters.getRawParameterValue (ParameterIDs::soloBand);

    // Initial split values, so the first x positions and drag limits have a value before the
    // owner's first tick.
    band12Hz = band12Value->load();
    band23Hz = band23Value->load();

    // No size yet: the owner's first tick places both lines again.
    band12X = xForFrequency (band12Hz);
    band23X = xForFrequency (band23Hz);
}

// Closes any gesture still open if the overlay is destroyed during a drag.
BandVisualizer::~BandVisualizer()
{
    endDrag();
}

void BandVisualizer::endDrag()
{
    // A host recording automation takes only edits made between the begin and end of a gesture.
    if (isDragging12)
        context->parameters->getParameter ("band1-2")->endChangeGesture();

    if (isDragging23)
        context->parameters->getParameter ("band2-3")->endChangeGesture();

    isDragging12 = false;
    isDragging23 = false;
}

float BandVisualizer::xForFrequency (float hz) const noexcept
{
    return graphXForFrequency (*graphSettings, hz, getWidth());
}

// True within 7 px of the line horizontally and within 7 px of the vertical centre, which covers
// the 8x8 grip drawn at mid-height.
bool BandVisualizer::gripIsUnder (const juce::MouseEvent& e, float lineX) const noexcept
{
    // The mouse-down point: where the pointer is in a move, where the button went down in a drag.
    return std::abs ((float) e.getMouseDownX() - lineX) < 7.0f
        && std::abs (e.getMouseDownY() - getHeight() / 2) < 7;
}

void BandVisualizer::mouseMove (const juce::MouseEvent& e)
{
    // While a split is being dragged, no grip shows as hovered, so the drag colours take over.
    if (isDragging12 || isDragging23)
    {
        isHovering12 = false;
        isHovering23 = false;
        return;
    }

    isHovering12 = gripIsUnder (e, band12X);
    isHovering23 = gripIsUnder (e, band23X);
}

void BandVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    isHovering12 = false;
    isHovering23 = false;

    const auto& axes = *graphSettings;
    const int margin = axes.xMargin;
    const int plotWidth = getWidth() - 2 * margin;
    // The pointer's x within the plot, as the mouse-down x plus the drag distance, less the
    // margin. Example: margin 2, width 404, down at 102 and dragged 100 gives px 200 of a 400-px
    // plot, so t is 0.5.
    const int px = e.getMouseDownX() - margin + e.getDistanceFromDragStartX();

    // A plot without width (a view not yet laid out) maps every pointer to the lowest frequency.
    const float t = plotWidth > 0 ? juce::jlimit (0.0f, 1.0f, (float) px / (float) plotWidth) : 0.0f;
    // Inverts the logarithmic axis. With logMinHz log 100 and logMaxHz log 10000, t 0.5 gives 1000
    // Hz.
    const float hz = std::exp (axes.logMinHz + (axes.logMaxHz - axes.logMinHz) * t);

    // Once a drag has claimed a split it keeps that split, even if the pointer passes the other
    // grip. When neither split is being dragged and both grips are under the pointer, the lower
    // split wins.
    if (! isDragging23 && (isDragging12 || gripIsUnder (e, band12X)))
    {
        if (! isDragging12)
            context->parameters->getParameter ("band1-2")->beginChangeGesture();

        isDragging12 = true;
        // Keeps the lower split at least minimumSplitDistanceHz below the upper one, truncated to
        // whole Hz and never below 0. With band23Hz 1000 the limit is 850, so a pointer at 900 Hz
        // writes 850.
        const auto upperLimit = (float) (int) (band23Hz - (float) minimumSplitDistanceHz);
        writeSplit (ParameterIDs::bandSplit12, (int) juce::jlimit (0.0f, juce::jmax (0.0f, upperLimit), hz));
        return;
    }

    if (! isDragging12 && (isDragging23 || gripIsUnder (e, band23X)))
    {
        if (! isDragging23)
            context->parameters->getParameter ("band2-3")->beginChangeGesture();

        isDragging23 = true;
        const auto lowerLimit = (float) (int) (band12Hz + (float) minimumSplitDistanceHz);
        // Keeps the upper split at least 150 Hz above the lower one and at most
        // highestUpperSplitHz, and the lower bound takes precedence. With band12Hz 500, a pointer
        // at 400 Hz writes 650.
        const auto value = hz < lowerLimit ? lowerLimit : juce::jmin (hz, (float) highestUpperSplitHz);
        writeSplit (ParameterIDs::bandSplit23, (int) value);
    }
}

void BandVisualizer::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    isHovering12 = false;
    isHovering23 = false;
}

void BandVisualizer::writeSplit (const char* parameterID, int hz)
{
    // The parameter state limits the value to the parameter's own range and step.
    context->parameters->getParameterAsValue (parameterID) = juce::var (hz);
}

void BandVisualizer::paint (juce::Graphics& g)
{
    const auto solo = soloBandValue->load();
    // A non-finite solo value counts as 0. Like any value outside 1 to 3, it shades nothing.
    const int soloBand = std::isfinite (solo) ? (int) solo : 0;
    const int x12 = (int) band12X;
    const int x23 = (int) band23X;
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (juce::Colour (0xa6000000));

    switch (soloBand)
    {
        case 1:
            // Band 1 lies left of the lower split, so soloing it darkens everything right of that
            // line.
            g.fillRect (x12, 0, w - x12, h);
            break;
        case 2:
            g.fillRect (0, 0, x12, h);
            g.fillRect (x23, 0, w - x23, h);
            break;
        case 3:
            g.fillRect (0, 0, x23, h);
            break;
        default:
            break;
    }

    // The handles are drawn after the shading so they stay on top of it.
    drawSplitHandle (g, x12, isDragging12, isHovering12);
    drawSplitHandle (g, x23, isDragging23, isHovering23);
}

void BandVisualizer::drawSplitHandle (juce::Graphics& g, int x, bool dragging, bool hovering)
{
    g.setColour (juce::Colour (dragging || hovering ? 0xffc8c8c8 : 0xffa5a5a5));
    g.drawLine ((float) x, 0.0f, (float) x, (float) getHeight());

    // The grip is darker cyan while dragged, bright cyan while hovered and light grey otherwise.
    g.setColour (juce::Colour (dragging ? 0xff00dcdc : (hovering ? 0xff00ffff : 0xffdcdcdc)));
    g.fillRect (x - 4, getHeight() / 2 - 4, 8, 8);
}
