#pragma once

#include "GraphAxes.h"
#include "UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Transparent overlay over the gain graph in Spectral Focus mode: the two band splits as lines with grips that
// the user drags, and the shading of the bands that a solo silences. The owner (GainVisualizer) shows it, places
// the lines every tick and repaints the graph beneath, which redraws this overlay too.
class BandVisualizer : public juce::Component
{
public:
    BandVisualizer (UIContext& context, GraphAxes* axes);
    ~BandVisualizer() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The line's x for a split frequency, in this overlay's pixels (the gain view's frequency axis).
    float xForFrequency (float hz) const noexcept;

    static constexpr int minimumSplitDistanceHz = 150;
    static constexpr int highestUpperSplitHz = 8000;

    UIContext* context = nullptr;
    std::atomic<float>* band12Value = nullptr;
    std::atomic<float>* band23Value = nullptr;
    GraphAxes* graphSettings = nullptr;
    std::atomic<float>* soloBandValue = nullptr;
    float band12X = 0.0f;
    float band23X = 100.0f;
    float band12Hz = 0.0f;
    float band23Hz = 0.0f;
    bool isDragging12 = false;
    bool isDragging23 = false;
    bool isHovering12 = false;
    bool isHovering23 = false;

private:
    bool gripIsUnder (const juce::MouseEvent& e, float lineX) const noexcept;
    void writeSplit (const char* parameterID, int hz);
    void endDrag();
    void drawSplitHandle (juce::Graphics& g, int x, bool dragging, bool hovering);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandVisualizer)
};
