#pragma once

#include "ColourMap.h"
#include "UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One scrolling spectrogram: each frame becomes a pixel column at the right edge of a 250-column image,
// frequency upwards on a power-law scale, the natural log of each magnitude placed on the magma table.
// The owner sets sourceFifo, sizes frame, copies each frame into it and calls addColumn.
class SpectrogramComponent : public juce::Component
{
public:
    SpectrogramComponent();
    ~SpectrogramComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Adds frame as the newest column; does not repaint (the owner repaints after draining).
    void addColumn();

    // Index into magmaMap of a linear magnitude: NaN and everything at or below lowLevel give the first
    // entry, +inf and everything at or above the upper end the last one.
    int colourIndexFor (float magnitude) const noexcept;

    static constexpr int historyWidth = 250;

    FrameFifo* sourceFifo = nullptr;
    std::vector<float> rowMap;
    std::vector<float> frame;
    float lowLevel = -12.0f;
    float highLevel = -4.0f;
    float levelOffset = 0.0f;
    std::unique_ptr<juce::Image> image;
    std::unique_ptr<juce::Image> fadedImage;
    ColourMap magmaMap;
    juce::ImageConvolutionKernel smoothingKernel { 3 };

private:
    void buildColourMaps();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramComponent)
};
