#pragma once

#include "GraphAxes.h"
#include "UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// The gain curve in dB over the logarithmic frequency axis, with its grid and labels. Drains UIContext::gainMask
// when its owner's timer calls updateCurve.
class GainGraph : public juce::Component
{
public:
    GainGraph (UIContext& context, GraphAxes& axes);
    ~GainGraph() override;

    void paint (juce::Graphics& g) override;

    void setFifo (FrameFifo& fifoToDrain);
    void updateCurve();

    static juce::String formatFrequency (float hz);

    // R of the floor rule: "max_reduction", or in Spectral Focus mode its largest sum with a band's offset.
    float currentReduction() const noexcept;
    // The floor of the dB axis for the current reduction settings, -5 dB below the largest reduction in use.
    float floorForCurrentReductions() const noexcept;
    // The step of the dB grid for a range of the given size in dB.
    static double gridStepForRange (double rangeDb) noexcept;

    // The levels of the dB grid lines, from the top of the axis down to the floor.
    std::vector<double> dbGridLevels() const;
    // The points of the curve before its corners are rounded: one per step of at least 10 px, plus the last bin.
    std::vector<juce::Point<float>> curvePoints (int width, int height) const;

    float xForBin (int bin, int width) const noexcept;
    float yForDb (float db, int height) const noexcept;

    FrameFifo* fifo = nullptr;
    std::vector<float> frame;
    std::vector<float> curve;
    juce::Path path;
    UIContext& context;
    std::atomic<float>* maxReduction = nullptr;
    std::atomic<float>* maxReductionBand1 = nullptr;
    std::atomic<float>* maxReductionBand2 = nullptr;
    std::atomic<float>* maxReductionBand3 = nullptr;
    std::atomic<float>* spectralFocus = nullptr;
    GraphAxes& axes;

private:
    float binFrequency (float bin) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainGraph)
};
