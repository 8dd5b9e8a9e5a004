/*
 * Builds the gain view. The graph and the band overlay share this object's GraphAxes and cover the
 * same inner rectangle, and a 40 ms timer drives both.
 */
#include "GainVisualizer.h"

#include "Parameters.h"

GainVisualizer::GainVisualizer (UIContext& contextToUse)
    : context (contextToUse),
      graph (contextToUse, axes),
      bandVisualizer (contextToUse, &axes)
{
    addAndMakeVisible (graph);
    addAndMakeVisible (bandVisualizer);

    spectralFocus = context.parameters->getRawParameterValue (ParameterIDs::spectralFocus);

    // Attaches the FIFO before the timer starts, so the graph's buffers are sized by the first
    // tick.
    graph.setFifo (context.gainMask);
    startTimer (timerIntervalMs);
}

GainVisualizer::~GainVisualizer() = default;

void GainVisualizer::paint (juce::Graphics& g)
{
    // No fill: the 1-px gap between this frame and the graph shows the editor's background.
    g.setColour (juce::Colour (0xff6e6e6e));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void GainVisualizer::resized()
{
    const juce::Rectangle<int> inner (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4));
    graph.setBounds (inner);
    bandVisualizer.setBounds (inner);
}

void GainVisualizer::timerCallback()
{
    // The graph refreshes the shared axes first, and the overlay's x positions below are computed
    // from them.
    graph.updateCurve();

    // Spectral Focus counts as on above 0.5; only then are the split values and lines refreshed.
    if (spectralFocus->load() > 0.5f)
    {
        bandVisualizer.setVisible (true);
        bandVisualizer.band12Hz = bandVisualizer.band12Value->load();
        bandVisualizer.band23Hz = bandVisualizer.band23Value->load();
        bandVisualizer.band12X = bandVisualizer.xForFrequency (bandVisualizer.band12Hz);
        bandVisualizer.band23X = bandVisualizer.xForFrequency (bandVisualizer.band23Hz);
    }
    else
    {
        bandVisualizer.setVisible (false);
    }
}
