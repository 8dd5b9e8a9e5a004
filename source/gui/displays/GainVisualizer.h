#pragma once

#include "BandVisualizer.h"
#include "GainGraph.h"
#include "GraphAxes.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The gain view: a 1-px frame around the gain graph and its band-split overlay, driven by a 40 ms timer.
class GainVisualizer : public juce::Component,
                       private juce::Timer
{
public:
    explicit GainVisualizer (UIContext& context);
    ~GainVisualizer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int timerIntervalMs = 40;

    UIContext& context;
    GraphAxes axes;
    GainGraph graph;
    BandVisualizer bandVisualizer;
    std::atomic<float>* spectralFocus = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainVisualizer)
};
